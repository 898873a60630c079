#pragma once

// What the controller asks of the audio engine: output volume, microphone
// level and the transmit state. Audio plays on a sound card; the seam lets
// the command routing run without one.

class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    virtual void setVolume(int volume) = 0;
    virtual void setMic(int mic) = 0;
    virtual void setTX(bool on) = 0;
    // Whether the capture device is to be held open: only while a
    // transmission is possible (enabled and connected), so that keying finds
    // it open and the program holds no microphone otherwise.
    virtual void setCaptureOpen(bool /*open*/) { }
};
