/*
 * Writes an animated GIF in one forward pass: the constructor puts out the screen header, each
 * AddFrame a complete image block, and Finish the closing trailer. Within a frame, the colour
 * reduction turns one row at a time into palette indices, which the LZW encoder packs into
 * sub-blocks on the same stream. Nothing is patched afterwards, so the calls must come in that
 * order, with at least one frame before Finish.
 */
#include "codecs/GifFrameWriter.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "codecs/GifBlocks.h"
#include "codecs/GifLzw.h"
#include "codecs/GifMedianCut.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

// Low byte first, as GIF stores its words: 300 goes out as 0x2C, 0x01. Bits above the sixteenth
// are dropped, so callers bound the value beforehand.
void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

class TGifFrameWriter final : public TFrameWriter {
 public:
  TGifFrameWriter(TStream& stream, int width, int height, int loopCount)
      : FStream(stream), FWidth(width), FHeight(height) {
    if (width <= 0 || height <= 0)
      throw Exception(Format("Cannot write an empty image (%dx%d) as GIF", width, height));
    if (width > 65535 || height > 65535)
      throw Exception(Format("Image size %dx%d is too large for GIF (at most 65535 pixels per side)", width, height));
    std::vector<uint8_t> head{'G', 'I', 'F', '8', '9', 'a'};
    PutWord(head, width);
    PutWord(head, height);
    head.insert(head.end(), {0x70, 0, 0});  // no global table: every frame brings its own
    if (loopCount != 1) {
      head.insert(head.end(), {GifExtensionIntroducer, GifApplicationLabel, 11});
      for (const char c : std::string_view("NETSCAPE2.0")) head.push_back(static_cast<uint8_t>(c));
      head.insert(head.end(), {3, 1});
      // A negative count becomes 0 and so loops for ever.
      PutWord(head, std::clamp(loopCount, 0, 65535));
      head.push_back(0);
    }
    FStream.WriteBytes(head);
  }

  void AddFrame(const TRasterImage& frame, int delayMilliseconds) override {
    if (frame.Width() != FWidth || frame.Height() != FHeight)
      throw Exception(Format("GIF animation frame of %dx%d on a screen of %dx%d", frame.Width(), frame.Height(),
                             FWidth, FHeight));
    TGifMedianCut reduction(frame);
    std::vector<uint8_t> head;
    head.reserve(8 + 10 + 768 + 1);
    // Graphic control: "do not dispose" (the next frame covers this one whole), no
    // transparency, the delay rounded to hundredths. A frame shown at all keeps at least one
    // hundredth: an image without a delay is drawn together with the next one, which would
    // join this frame into it.
    head.insert(head.end(), {GifExtensionIntroducer, GifGraphicControlLabel, 4, 0x04});
    // 4 ms gives 9 / 10 = 0, raised to 1; 15 ms gives 2. Zero or a negative delay stays 0.
    const int hundredths = delayMilliseconds > 0 ? std::max((delayMilliseconds + 5) / 10, 1) : 0;
    PutWord(head, std::min(hundredths, 65535));
    head.insert(head.end(), {0, 0});
    head.push_back(GifImageSeparator);
    PutWord(head, 0);
    PutWord(head, 0);
    PutWord(head, FWidth);
    PutWord(head, FHeight);
    head.push_back(0x87);  // a local table of 256 entries
    for (const auto& entry : reduction.Palette()) head.insert(head.end(), {entry.Red, entry.Green, entry.Blue});
    head.push_back(8);
    FStream.WriteBytes(head);

    // The 8 must match the code size byte just written, since the decoder derives its clear and
    // end codes from it.
    TGifLzwEncoder encoder(FStream, 8);
    FIndices.resize(static_cast<size_t>(FWidth));
    for (int y = 0; y < FHeight; ++y) {
      reduction.MapRow(y, FIndices.data());
      encoder.WritePixels(FIndices.data(), FIndices.size());
    }
    // Flushes the remaining bits and writes the zero-length sub-block; without it a reader would
    // take the next frame's blocks for pixel data.
    encoder.Finish();
    ++FFrames;
  }

  void Finish() override {
    if (FFrames == 0) throw Exception("A GIF animation needs at least one frame");
    const uint8_t trailer = GifTrailer;
    FStream.Write(&trailer, 1);
  }

 private:
  // Held by reference, so the stream must outlive the writer.
  TStream& FStream;
  int FWidth, FHeight;
  int FFrames = 0;
  // One row of palette indices, reused from frame to frame.
  std::vector<uint8_t> FIndices;
};

}  // namespace

std::unique_ptr<TFrameWriter> StartGifAnimation(TStream& stream, int width, int height, int loopCount) {
  return std::make_unique<TGifFrameWriter>(stream, width, height, loopCount);
}

}  // namespace vantrel
