// The simulated capture input's picture through the video port: a GStreamer pipeline from the input's
// source (test pattern or looped file, 720 x 480 UYVY at 29.97/s) through the port's crop and prescale
// to RGB565 frames handed to a callback (the port's target surface). While the input has no signal the
// frames are black. Sources and pipeline failures are logged; the port then shows no frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/types.h"

namespace wce::ddsim {

using FrameSink = std::function<void(const std::uint16_t* pixels, int width, int height, int strideBytes)>;

class CapturePipeline {
public:
    CapturePipeline();
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // crop: in field lines (a field has half the frame's 480 lines), clamped to the input; the output
    // is width x height. unpaced: the source runs as fast as the pipeline takes it. A running pipeline
    // is stopped first. False when GStreamer or an element is missing (logged).
    bool Start(const RECT& crop, int width, int height, bool unpaced, FrameSink sink);
    void Stop();
    bool Running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The input's frame crop in frame pixels for a crop given in field lines: left, right, top and bottom
// amounts to cut from 720 x 480, never negative and leaving at least 16 x 16.
struct CropAmounts {
    int left, right, top, bottom;
};
CropAmounts CropForField(const RECT& crop);

}  // namespace wce::ddsim
