#include "codecs/Bitmap.h"

#include "codecs/BmpReader.h"
#include "codecs/BmpWriter.h"

namespace vantrel {

TGraphicClass TBitmap::ClassRef() {
  return GraphicClassOf<TBitmap>("TBitmap");
}

bool TBitmap::IsStreamFormat(TStream& stream) {
  const auto start = PeekBytes(stream, 2);
  return start.size() == 2 && start[0] == 'B' && start[1] == 'M';
}

TDecodePlan TBitmap::ReadHeader(TStream& stream) {
  const int64_t fileSize = stream.Size() - stream.Position();
  std::vector<uint8_t> start(BmpHeaderBytes);
  start.resize(stream.Read(start.data(), start.size()));
  return ReadBmpHeader(start, static_cast<uint64_t>(fileSize));
}

// BitDepth is left alone: it chooses how pixels are written, and a loaded
// 8-bit file resized into thousands of colours must still save.
void TBitmap::Decode(std::span<const uint8_t> data) {
  FImage = ReadBmp(data);
}

std::unique_ptr<TRowSource> TBitmap::OpenRows(std::span<const uint8_t> data) {
  return OpenBmpRows(data);
}

void TBitmap::Encode(TStream& stream, const TEncodeOptions&) {
  WriteBmp(FImage, BitDepth, stream);
}

}  // namespace vantrel
