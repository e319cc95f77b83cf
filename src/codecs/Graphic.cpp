#include "codecs/Graphic.h"

#include "platform/Exception.h"

namespace vantrel {

void TGraphic::LoadFromStream(TStream& stream) {
  LoadFromBytes(stream.ReadRemaining());
}

void TGraphic::LoadFromBytes(std::vector<uint8_t> bytes) {
  FLoadedBytes.clear();
  FImage = TRasterImage();
  EmbeddedMetadata = TImageMetadata();
  {
    TBytesViewStream view(bytes);
    if (!ClassType()->IsStreamFormat(view)) throw Exception("Wrong image format");
  }
  Decode(bytes);
  FLoadedBytes = std::move(bytes);
}

void TGraphic::SaveToStream(TStream& stream, const TEncodeOptions& options) {
  if (HasLoadedBytes())
    stream.Write(FLoadedBytes.data(), FLoadedBytes.size());
  else
    Encode(stream, options);
}

void TGraphic::SetImage(TRasterImage image) {
  FLoadedBytes.clear();
  FLoadedBytes.shrink_to_fit();
  FImage = std::move(image);
}

TRasterImage TGraphic::TakeImage() {
  FLoadedBytes.clear();
  FLoadedBytes.shrink_to_fit();
  return std::move(FImage);
}

void TGraphic::Assign(const TGraphic& source) {
  SetImage(source.Image().Clone());
}

std::vector<uint8_t> PeekBytes(TStream& stream, size_t count) {
  const int64_t position = stream.Position();
  std::vector<uint8_t> bytes(count);
  size_t got = 0;
  try {
    got = stream.Read(bytes.data(), count);
  } catch (...) {
    stream.SetPosition(position);
    throw;
  }
  stream.SetPosition(position);
  bytes.resize(got);
  return bytes;
}

}  // namespace vantrel
