/*
 * Reads and writes animated WebP one frame at a time through libwebp. For reading, the demuxer
 * supplies the size, loop count and frame count, and a reader then pulls composed canvases in
 * order, turning the decoder's running timestamps into delays. Writing goes the other way: frames
 * are added in display order, their delays summed into start times, and Finish assembles the file
 * and passes its bytes to a callback. Errors from libwebp are raised as exceptions, while data
 * that is not an animation gives a null reader.
 */
#include "codecs/WebPAnimation.h"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

struct TAnimDecoderFree {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct TDemuxFree {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct TAnimEncoderFree {
  void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};
// WebPPictureFree releases the pixel buffers, not the struct itself, so the deleter can guard a
// picture that lives on the stack.
struct TPictureFree {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};

class TWebPFrameReader final : public TFrameReader {
 public:
  TWebPFrameReader(std::span<const uint8_t> data, TAnimationInfo info) : FData(data), FInfo(info) {}

  const TAnimationInfo& Info() const override { return FInfo; }

  bool NextFrame(TRasterImage& frame, int& delayMilliseconds) override {
    // The end is decided by the demuxer's count, so a decoder that stops sooner raises an
    // exception instead of looking like a normal end. At the end, frame and delay are left as they
    // were.
    if (FNext >= FInfo.FrameCount) return false;
    if (!FDecoder) {
      WebPAnimDecoderOptions options;
      if (!WebPAnimDecoderOptionsInit(&options)) throw Exception("WebP animation decoder cannot be set up");
      options.color_mode = MODE_RGBA;
      options.use_threads = 0;
      const WebPData input{FData.data(), FData.size()};
      FDecoder.reset(WebPAnimDecoderNew(&input, &options));
      if (!FDecoder) throw Exception("WebP animation is corrupt, or too large for the memory available");
    }
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(FDecoder.get(), &canvas, &timestamp) || !canvas)
      throw Exception(Format("WebP animation's frame %d of %d cannot be decoded", FNext + 1, FInfo.FrameCount));
    ++FNext;
    // The canvas belongs to the decoder, which reuses it for the next frame, so the pixels are
    // copied out. Rgba8 matches the MODE_RGBA chosen above, which lets one memcpy take the whole
    // canvas.
    frame = TRasterImage(FInfo.Width, FInfo.Height, TPixelLayout::Rgba8);
    std::memcpy(frame.Data(), canvas, frame.ByteSize());
    // The decoder gives the time each frame ends.
    delayMilliseconds = std::max(timestamp - FTimestamp, 0);
    FTimestamp = timestamp;
    return true;
  }

 private:
  // A view, not a copy: the decoder reads from these bytes at every frame, so they must outlive
  // the reader.
  std::span<const uint8_t> FData;
  TAnimationInfo FInfo;
  std::unique_ptr<WebPAnimDecoder, TAnimDecoderFree> FDecoder;
  int FNext = 0;
  // End of the last frame returned, in milliseconds. Ends of 100 and 250 give delays of 100 and
  // 150.
  int FTimestamp = 0;
};

class TWebPFrameWriter final : public TFrameWriter {
 public:
  TWebPFrameWriter(int width, int height, int loopCount, int quality, bool lossless,
                   std::function<void(std::vector<uint8_t>)> finish)
      : FWidth(width), FHeight(height), FFinish(std::move(finish)) {
    if (width <= 0 || height <= 0) throw Exception("Cannot write an empty image as WebP");
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
      throw Exception(Format("WebP images are at most %d pixels wide and high; this one is %dx%d",
                             WEBP_MAX_DIMENSION, width, height));
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) throw Exception("WebP animation encoder cannot be set up");
    // The file format stores the loop count in 16 bits, so 70000 becomes 65535; a negative count
    // becomes 0, which loops for ever.
    options.anim_params.loop_count = std::clamp(loopCount, 0, 65535);
    // Without mixing, every frame is coded the way FConfig.lossless says.
    options.allow_mixed = 0;
    FEncoder.reset(WebPAnimEncoderNew(width, height, &options));
    if (!FEncoder) throw Exception("WebP animation encoder ran out of memory");
    if (!WebPConfigInit(&FConfig)) throw Exception("WebP encoder cannot be set up");
    FConfig.quality = static_cast<float>(std::clamp(quality, 1, 100));
    FConfig.lossless = lossless ? 1 : 0;
  }

  void AddFrame(const TRasterImage& frame, int delayMilliseconds) override {
    if (frame.Width() != FWidth || frame.Height() != FHeight)
      throw Exception(Format("WebP animation frame of %dx%d on a canvas of %dx%d", frame.Width(), frame.Height(),
                             FWidth, FHeight));
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw Exception("WebP encoder cannot be set up");
    // Frees the imported pixels on each way out, including the throws below.
    const std::unique_ptr<WebPPicture, TPictureFree> owner(&picture);
    picture.use_argb = 1;  // the animation encoder compares frames as ARGB
    picture.width = FWidth;
    picture.height = FHeight;
    const int stride = static_cast<int>(frame.RowBytes());
    const int imported = frame.HasAlpha() ? WebPPictureImportRGBA(&picture, frame.Data(), stride)
                                          : WebPPictureImportRGB(&picture, frame.Data(), stride);
    if (!imported) throw Exception("WebP animation encoder ran out of memory");
    if (!WebPAnimEncoderAdd(FEncoder.get(), &picture, FTimestamp, &FConfig))
      throw Exception(Format("WebP animation frame cannot be encoded: %s", WebPAnimEncoderGetError(FEncoder.get())));
    // Each frame is added with its start time. Delays of 100 and 50 put the frames at 0 and 100
    // and leave 150 for Finish. A negative delay counts as 0, so time never runs backwards.
    FTimestamp += std::max(delayMilliseconds, 0);
    ++FFrames;
  }

  void Finish() override {
    if (FFrames == 0) throw Exception("A WebP animation needs at least one frame");
    // A null picture marks the end of the stream; its timestamp gives the last frame its duration.
    if (!WebPAnimEncoderAdd(FEncoder.get(), nullptr, FTimestamp, nullptr))
      throw Exception(Format("WebP animation cannot be finished: %s", WebPAnimEncoderGetError(FEncoder.get())));
    WebPData assembled;
    WebPDataInit(&assembled);
    if (!WebPAnimEncoderAssemble(FEncoder.get(), &assembled))
      throw Exception(Format("WebP animation cannot be put together: %s", WebPAnimEncoderGetError(FEncoder.get())));
    // The assembled buffer is libwebp's own, so it is copied before WebPDataClear frees it.
    std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    // Drops the coded frames before the callback runs, so they don't take up memory beside the
    // finished file. No frame may be added after this.
    FEncoder.reset();
    FFinish(std::move(bytes));
  }

 private:
  int FWidth, FHeight;
  // Called once the file is assembled. TWebPImage::StartAnimation passes a callback holding its
  // image and stream by reference, so both must still exist at Finish.
  std::function<void(std::vector<uint8_t>)> FFinish;
  std::unique_ptr<WebPAnimEncoder, TAnimEncoderFree> FEncoder;
  WebPConfig FConfig{};
  int FTimestamp = 0;
  int FFrames = 0;
};

}  // namespace

std::unique_ptr<TFrameReader> OpenWebPFrames(std::span<const uint8_t> data) {
  const WebPData input{data.data(), data.size()};
  const std::unique_ptr<WebPDemuxer, TDemuxFree> demuxer(WebPDemux(&input));
  if (!demuxer) return nullptr;  // not a whole WebP: the still decoder says what is wrong
  if (!(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)) return nullptr;
  TAnimationInfo info;
  info.Width = static_cast<int32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
  info.Height = static_cast<int32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
  info.LoopCount = static_cast<int32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT));
  // The demuxer's count is unsigned; capping it at INT32_MAX keeps the cast from turning negative.
  info.FrameCount = static_cast<int32_t>(std::min<uint32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT), INT32_MAX));
  if (info.FrameCount < 2) return nullptr;
  // Checked before a reader exists, so a refused size throws here and no canvas is ever allocated.
  CheckDecodedImageSize(info.Width, info.Height);
  return std::make_unique<TWebPFrameReader>(data, info);
}

std::unique_ptr<TFrameWriter> StartWebPAnimation(int width, int height, int loopCount, int quality, bool lossless,
                                                 std::function<void(std::vector<uint8_t>)> finish) {
  return std::make_unique<TWebPFrameWriter>(width, height, loopCount, quality, lossless, std::move(finish));
}

}  // namespace vantrel
