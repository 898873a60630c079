#pragma once

// What the controller asks of the transmit capture: the microphone level,
// the transmit state and whether the device is held open. AudioCapture
// records from a sound card; the seam lets the command routing run without
// one.

#include <QString>

class CaptureEngine {
public:
    virtual ~CaptureEngine() = default;
    virtual void setMic(int mic) = 0;
    virtual void setTX(bool on) = 0;
    // Whether the capture device is to be held open: only while a
    // transmission is possible (enabled and connected), so that keying finds
    // it open and the program holds no microphone otherwise.
    virtual void setCaptureOpen(bool open) = 0;
    // Why a key press now would send no audio (the capture failed, stalled
    // or is still opening), or empty when it would.
    virtual QString keyRefusal() const { return QString(); }
};
