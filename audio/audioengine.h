#pragma once

// What the controller asks of the audio engine: the output volume. Audio
// plays on a sound card; the seam lets the command routing run without one.

class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    virtual void setVolume(int volume) = 0;
};
