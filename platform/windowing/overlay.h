// The video overlay plane fed by the media layer: frames go to the window server through shared
// memory, shown wherever the composed screen shows the overlay's colour key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wce::wm {

// Shows an RGB565 frame (top-down rows, `strideBytes` from one row to the next) on the overlay
// plane, scaled into the overlay's rectangle. Only the program that enabled the overlay
// (SetOverlayPlane) may feed it: FALSE with ERROR_ACCESS_DENIED otherwise, ERROR_INVALID_PARAMETER
// for bad geometry (at most 4096 x 4096). The frame is copied once, into a buffer the server shows
// in place; the server keeps showing it until the next frame.
bool SetOverlayFrame(const std::uint16_t* pixels, int width, int height, int strideBytes);
// Lets go of the buffers SetOverlayFrame copies into (SetOverlayPlane does, as it switches the plane
// off: the server keeps none of them then); the next frame makes them again.
void ForgetOverlayFrameBuffers();

// A frame buffer in memory shared with the window server: a producer writes a frame straight into
// it and hands it over with ShowSharedFrame, one one-way message, with no copy and no reply. A
// program holds at most kSharedFrameSlots (16) at a time. Thread-safe.
class SharedFrameBuffer {
public:
    // Null when no slot is free or the memory cannot be had. A buffer let go of that the server
    // reads no more is kept as a spare (two at most) and handed out again, with its slot and its
    // registration at the server, by a later Create of at most its size.
    static std::shared_ptr<SharedFrameBuffer> Create(std::size_t bytes);
    // Makes `count` buffers of `bytes` ready as spares (two at most), so that the Creates to come
    // find them: called while a file prerolls, the first frame's buffers are not made on its way.
    static void Reserve(std::size_t bytes, int count);
    ~SharedFrameBuffer();  // the server lets go of it too (a frame it shows from it stays, as a copy)
    SharedFrameBuffer(const SharedFrameBuffer&) = delete;
    SharedFrameBuffer& operator=(const SharedFrameBuffer&) = delete;
    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return bytes_; }

private:
    SharedFrameBuffer() = default;
    static void Recycle(SharedFrameBuffer* buffer);  // the deleter of the buffers Create hands out
    friend std::uint64_t ShowSharedFrame(SharedFrameBuffer&, int, int, int);
    std::uint64_t lastSeq_ = 0;  // the last frame handed over from it
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::uint32_t slot_ = 0;
    bool atServer_ = false;
};

// Hands the RGB565 frame in `buffer` (top-down rows, strideBytes apart) to the overlay plane; the
// server shows it in place if this program owns the plane. Returns the frame's number (rising from
// 1), 0 when it could not be sent (bad geometry: ERROR_INVALID_PARAMETER; no server: ERROR_NOT_READY).
// The buffer must not change until SharedFramesReleased() has passed that number.
std::uint64_t ShowSharedFrame(SharedFrameBuffer& buffer, int width, int height, int strideBytes);
// Every buffer handed over with a frame number below this one is free again: the server reads it no
// more (it shows a later frame, or none of this program's).
std::uint64_t SharedFramesReleased();

}  // namespace wce::wm
