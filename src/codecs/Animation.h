#pragma once

#include <algorithm>
#include <cstdint>

#include "resampling/RasterImage.h"

namespace vantrel {

// What an animated file declares, read by walking its blocks or chunks without decoding
// any frame: enough to refuse a file whose frames would cost too much before the first
// one is decoded.
struct TAnimationInfo {
  int32_t Width = 0;  // the screen (GIF) or canvas (WebP) every frame is shown on
  int32_t Height = 0;
  int32_t FrameCount = 0;
  int32_t LoopCount = 0;  // 0: for ever
  // The pixels the frames' data decodes to, where that can exceed the screen's (a GIF image
  // larger than its screen is decoded whole in width); 0: the screen's per frame.
  int64_t DecodedPixels = 0;
  // What composing every frame costs: the screen's pixels summed over the frames, or the
  // pixels their data decodes to where that is more.
  int64_t TotalPixels() const { return std::max(int64_t{Width} * Height * FrameCount, DecodedPixels); }
};

// The frames of an animation one at a time, each composed on the screen as a viewer
// shows it (disposal and blending applied), Rgba8 at the screen's size. It holds the
// screen and what the format needs to compose the next frame, never more than one frame.
class TFrameReader {
 public:
  virtual ~TFrameReader() = default;
  virtual const TAnimationInfo& Info() const = 0;
  // The next frame and how long it is shown, in milliseconds; false after the last one.
  // Fails with the decoder's error for a frame that cannot be read.
  virtual bool NextFrame(TRasterImage& frame, int& delayMilliseconds) = 0;
};

// An animation written frame by frame; every frame has the size given at its start.
class TFrameWriter {
 public:
  virtual ~TFrameWriter() = default;
  virtual void AddFrame(const TRasterImage& frame, int delayMilliseconds) = 0;
  // Writes what is still held and the file's end; no frame may follow.
  virtual void Finish() = 0;
};

// GIF and WebP keep delays of 10 ms steps at best; a frame with no delay is shown, by
// browsers and most viewers, for 100 ms.
inline constexpr int DefaultFrameDelayMilliseconds = 100;

}  // namespace vantrel
