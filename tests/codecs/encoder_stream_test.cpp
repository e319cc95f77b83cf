// The PNG and TIFF encoders write into the output stream as they go, never a whole second
// copy of the file in memory; the stream's own errors come through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "codecs/AvifImage.h"
#include "codecs/Bitmap.h"
#include "codecs/GifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "codecs/WebPImage.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vantrel {
namespace {

// Memory behind a stream that records its writes, and can refuse to seek (a pipe) or to
// take more than so many bytes (a full disk).
class TRecordingStream final : public TStream {
 public:
  bool CanSeek = true;
  // Counts the bytes of all writes together, so bytes written again after seeking back use up room
  // a second time.
  size_t Room = std::numeric_limits<size_t>::max();
  size_t LargestWrite = 0;

  size_t Read(void* buffer, size_t count) override { return FMemory.Read(buffer, count); }
  void Write(const void* buffer, size_t count) override {
    // Checked before anything is stored: a write that does not fit is refused whole, and the bytes
    // accepted earlier stay as they were.
    if (FWritten + count > Room) throw EStreamError("Stream write error");
    FWritten += count;
    LargestWrite = std::max(LargestWrite, count);
    FMemory.Write(buffer, count);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (!CanSeek) throw EStreamError("Stream seek error");
    return FMemory.Seek(offset, origin);
  }
  int64_t Size() override {
    if (!CanSeek) throw EStreamError("Stream seek error");
    return FMemory.Size();
  }
  const std::vector<uint8_t>& Bytes() const { return FMemory.Bytes(); }

 private:
  TMemoryStream FMemory;
  size_t FWritten = 0;
};

// Noise compresses badly: the file is about as large as the pixels.
TRasterImage Noise(int width, int height) {
  TRasterImage image(width, height, TPixelLayout::Rgba8);
  uint32_t state = 12345;
  // Alpha is noise too, so no channel is constant and none can be left out by an encoder.
  for (size_t i = 0; i < image.ByteSize(); ++i) {
    state = state * 1664525u + 1013904223u;
    image.Data()[i] = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

// Returns the base class pointer for every T, so the instances share one function type and fit in
// the tables of encoders below. The image is cloned, which lets one picture serve all of them.
template <typename T>
std::unique_ptr<TGraphic> WithPixels(const TRasterImage& image) {
  auto graphic = std::make_unique<T>();
  graphic->SetImage(image.Clone());
  return graphic;
}

struct TEncoderCase {
  const char* Name;
  std::unique_ptr<TGraphic> (*Make)(const TRasterImage&);
};
const TEncoderCase Encoders[] = {{"png", &WithPixels<TPortableNetworkGraphic>}, {"tiff", &WithPixels<TTiffImage>}};

TEST(EncoderStreams, ALargeOutputGoesOutInPiecesAndReadsBack) {
  const TRasterImage image = Noise(600, 500);
  for (const TEncoderCase& encoder : Encoders) {
    SCOPED_TRACE(encoder.Name);
    TRecordingStream stream;
    encoder.Make(image)->SaveToStream(stream);
    // The pixels take 600 * 500 * 4 = 1200000 bytes, so the file must exceed 600000. Only such a
    // large output gives the next limit a meaning: at 65536 bytes a write, it takes at least ten.
    EXPECT_GT(stream.Bytes().size(), image.ByteSize() / 2);
    EXPECT_LE(stream.LargestWrite, size_t{64} * 1024);
    // An encoder that seeks back to fill in a length or offset must return to the end, or whatever
    // the caller writes next would overwrite the file.
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(stream.Bytes().size()));  // left at the end

    // An empty picture is enough here: the factory is used only to get an object of the right
    // class, and loading gives it its pixels.
    std::unique_ptr<TGraphic> back = encoder.Make(TRasterImage());
    back->LoadFromBytes(stream.Bytes());
    ASSERT_EQ(back->Width(), 600);
    ASSERT_EQ(back->Height(), 500);
    // Compares raw memory, so the size is asserted first; the loaded image must also have the same
    // four-channel layout.
    EXPECT_EQ(std::memcmp(back->Image().Data(), image.Data(), image.ByteSize()), 0);
  }
}

TEST(EncoderStreams, AStreamThatCannotSeekGetsTheSameFile) {
  const TRasterImage image = Noise(40, 30);
  for (const TEncoderCase& encoder : Encoders) {
    SCOPED_TRACE(encoder.Name);
    TRecordingStream seekable;
    encoder.Make(image)->SaveToStream(seekable);
    TRecordingStream pipe;
    pipe.CanSeek = false;
    encoder.Make(image)->SaveToStream(pipe);
    // Equal bytes mean the result does not depend on the route: whatever an encoder does by
    // seeking has to come out the same without it.
    EXPECT_EQ(pipe.Bytes(), seekable.Bytes());
  }
}

TEST(EncoderStreams, TheStreamsOwnErrorEndsTheEncode) {
  const TRasterImage image = Noise(300, 200);
  for (const TEncoderCase& encoder : Encoders) {
    // The limits stop the encoder at different stages: at its first write, shortly after the
    // start, and in the middle of the output, since the noise has 240000 bytes of pixels.
    for (const size_t room : {size_t{0}, size_t{100}, size_t{50000}}) {
      SCOPED_TRACE(std::string(encoder.Name) + " room " + std::to_string(room));
      TRecordingStream full;
      full.Room = room;
      try {
        encoder.Make(image)->SaveToStream(full);
        // Records the failure without leaving the loop, so the remaining limits and encoders still
        // run. An exception of another type is not caught here and fails the test.
        ADD_FAILURE() << "no error";
      } catch (const EStreamError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
      }
    }
  }
}

// A full disk, as /dev/full is: every encoder's error names the file and the system's reason.
TEST(EncoderStreams, AFullDiskIsNamedWithItsReason) {
  const TEncoderCase all[] = {{"bmp", &WithPixels<TBitmap>},          {"gif", &WithPixels<TGIFImageEx>},
                              {"png", &WithPixels<TPortableNetworkGraphic>}, {"jpeg", &WithPixels<TJpegImage>},
                              {"tiff", &WithPixels<TTiffImage>},      {"webp", &WithPixels<TWebPImage>},
                              {"heif", &WithPixels<THeifImage>},      {"avif", &WithPixels<TAvifImage>}};
  const TRasterImage image = Noise(64, 48);
  for (const TEncoderCase& encoder : all) {
    SCOPED_TRACE(encoder.Name);
    // Opening /dev/full succeeds and writing to it fails with "no space left", so the error arises
    // during the encode. Each encoder gets a freshly opened stream.
    TFileStream full = TFileStream::Create("/dev/full");
    try {
      encoder.Make(image)->SaveToStream(full);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
      // The whole message is compared, so an encoder that replaces the stream's error with its
      // library's own general one fails, whatever the exception's type.
      EXPECT_STREQ(error.what(), "Unable to write file \"/dev/full\": No space left on device");
    }
  }
}

}  // namespace
}  // namespace vantrel
