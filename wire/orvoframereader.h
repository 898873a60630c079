#pragma once

// Splits the native server's byte stream into frames.
//
// Frame layout, both directions: "QJ", payload length as a 16-bit little-endian
// count (header not counted), then one serialised message. A 2-byte payload:
//   51 4A 02 00 | 08 03        (a request with command = REQFFT)
//
// The reader owns one fixed 64 KiB buffer. feed() takes one read's worth of
// bytes; next() then hands back complete frames and error events in stream
// order. Frames are located by offset and handed out as pointers into the
// buffer (valid until the next feed() or reset()); the unhandled tail moves to
// the front when a read would not fit behind it. Nothing is allocated.
//
// Resynchronisation is deliberately crude: no search for the magic is made.
// After an error the buffer is emptied, and bytes are dropped read by read
// until a read begins with the magic.

#include <cstdint>

class OrvoFrameReader {
public:
    static constexpr int BufferSize = 65536;
    static constexpr int HeaderSize = 4;
    static constexpr int MaxPayload = 8192;
    // More bytes than this held for one incomplete frame mean the stream is out
    // of step (no valid frame is that long).
    static constexpr int MaxHeld = 31999;

    enum class EventKind {
        Frame,
        // A read left bytes at the front of the buffer that are not "QJ".
        SyncErrorMagic,
        // More than MaxHeld bytes held for one incomplete frame.
        SyncErrorOverflow,
        // A frame following a complete one does not start with "QJ".
        SyncErrorFrameMagic,
        // A complete frame whose length is above MaxPayload.
        InvalidPacket,
    };

    struct Event {
        EventKind kind = EventKind::Frame;
        const char* payload = nullptr;
        int size = 0;
    };

    OrvoFrameReader();
    ~OrvoFrameReader();
    OrvoFrameReader(const OrvoFrameReader&) = delete;
    OrvoFrameReader& operator=(const OrvoFrameReader&) = delete;

    // Appends up to room() bytes and returns how many were taken. Call next()
    // until it returns false before feeding the rest.
    int feed(const char* data, int size);

    // The next frame or error in stream order; false when more bytes are needed.
    // Every error empties the buffer.
    bool next(Event& event);

    // Drops everything held (new connection, or a payload that did not parse).
    void reset();

    int held() const { return fill - position; }
    int room() const { return BufferSize - held(); }

    // The debug line for an error event; nullptr for a frame.
    static const char* message(EventKind kind);

private:
    void compact();
    void fail(EventKind kind);
    bool waitForMore(Event& event);
    bool magicAt(int offset) const;

    char* buffer;
    int position = 0; // first byte not yet handed out
    int fill = 0; // bytes in the buffer
    bool pendingError = false;
    EventKind pendingKind = EventKind::Frame;
};
