/*
 * Keeps a picture's pixels in step with the bytes it was loaded from. A load clears the old
 * picture, checks the format, then decodes at once or opens a row source over the kept bytes.
 * Pending rows become whole pixels on the first call that needs them. Replacing or taking the
 * pixels drops the bytes, so a later save encodes.
 */
#include "codecs/Graphic.h"

#include "platform/Exception.h"

namespace vantrel {

void TGraphic::StartLoad(const std::vector<uint8_t>& bytes) {
  FPendingRows.reset();
  FLoadedBytes.clear();
  FImage = TRasterImage();
  EmbeddedMetadata = TImageMetadata();
  TBytesViewStream view(bytes);
  // The old picture is already gone here, so a rejected file leaves the graphic empty.
  if (!ClassType()->IsStreamFormat(view)) throw Exception("Wrong image format");
}

void TGraphic::LoadFromStream(TStream& stream) {
  LoadFromBytes(stream.ReadRemaining());
}

void TGraphic::LoadFromBytes(std::vector<uint8_t> bytes) {
  StartLoad(bytes);
  Decode(bytes);
  // Kept only once Decode has returned: a failed decode leaves no loaded bytes to write back.
  FLoadedBytes = std::move(bytes);
}

void TGraphic::LoadPendingFromStream(TStream& stream) {
  LoadPendingFromBytes(stream.ReadRemaining());
}

void TGraphic::LoadPendingFromBytes(std::vector<uint8_t> bytes) {
  StartLoad(bytes);
  // The decoder reads the bytes where they are kept; moving the vector keeps its storage.
  FLoadedBytes = std::move(bytes);
  try {
    FPendingRows = OpenRows(FLoadedBytes);
    // Without a row source the file is decoded whole now, and nothing stays pending.
    if (!FPendingRows) Decode(FLoadedBytes);
  } catch (...) {
    // The row source goes before the bytes it reads.
    FPendingRows.reset();
    FLoadedBytes.clear();
    FImage = TRasterImage();
    throw;
  }
}

std::unique_ptr<TRowSource> TGraphic::TakePendingRows() {
  return std::move(FPendingRows);
}

void TGraphic::DecodePending() {
  if (!FPendingRows) return;
  // Dropped before decoding, which starts again from the loaded bytes; after a failure nothing is
  // pending, so it is not tried again.
  FPendingRows.reset();
  // The metadata came with the opening, and may have been changed since.
  TImageMetadata metadata = std::move(EmbeddedMetadata);
  try {
    Decode(FLoadedBytes);
    EmbeddedMetadata = std::move(metadata);
  } catch (...) {
    EmbeddedMetadata = std::move(metadata);
    FLoadedBytes.clear();
    FImage = TRasterImage();
    throw;
  }
}

const TRasterImage& TGraphic::Image() const {
  // Decoding on first use does not change what the graphic is: it held these pixels.
  if (FPendingRows) const_cast<TGraphic*>(this)->DecodePending();
  return FImage;
}

std::unique_ptr<TRowSource> TGraphic::OpenRows(std::span<const uint8_t>) {
  return nullptr;
}

std::optional<std::vector<uint8_t>> TGraphic::WithMetadataBlocks(std::span<const uint8_t>, TImageMetadata&, bool) {
  return std::nullopt;
}

bool TGraphic::RewriteLoadedMetadata(bool keepOtherBlocks) {
  // Pending rows read the loaded bytes: they must stay where they are.
  if (FLoadedBytes.empty() || FPendingRows) return false;
  std::optional<std::vector<uint8_t>> rewritten = WithMetadataBlocks(FLoadedBytes, EmbeddedMetadata, keepOtherBlocks);
  // An empty result counts as a refusal, because empty loaded bytes mean there are none.
  if (!rewritten || rewritten->empty()) return false;
  FLoadedBytes = std::move(*rewritten);
  return true;
}

void TGraphic::SaveToStream(TStream& stream, const TEncodeOptions& options) {
  DecodePending();  // the loaded bytes are written back only as a picture that decodes
  if (HasLoadedBytes())
    stream.Write(FLoadedBytes.data(), FLoadedBytes.size());
  else
    Encode(stream, options);
}

void TGraphic::SetImage(TRasterImage image) {
  FPendingRows.reset();
  FLoadedBytes.clear();
  FLoadedBytes.shrink_to_fit();
  FImage = std::move(image);
}

TRasterImage TGraphic::TakeImage() {
  // Must come before the bytes are cleared, since pending pixels are decoded from them.
  DecodePending();
  FLoadedBytes.clear();
  FLoadedBytes.shrink_to_fit();
  return std::move(FImage);
}

void TGraphic::Assign(const TGraphic& source) {
  // The clone is complete before SetImage clears anything, so assigning a graphic to itself keeps
  // its pixels.
  SetImage(source.Image().Clone());
}

std::unique_ptr<TGraphic> TGraphic::CopyWithPixels(TRasterImage pixels) const {
  std::unique_ptr<TGraphic> copy = ClassType()->Create();
  copy->AssignSettings(*this);
  copy->EmbeddedMetadata = EmbeddedMetadata;
  copy->SetImage(std::move(pixels));
  return copy;
}

std::unique_ptr<TGraphic> TGraphic::Copy() const {
  std::unique_ptr<TGraphic> copy = CopyWithPixels(Image().Clone());
  // Set last, because SetImage inside CopyWithPixels clears the loaded bytes.
  copy->FLoadedBytes = FLoadedBytes;
  return copy;
}

std::unique_ptr<TFrameReader> TGraphic::OpenFrames(std::span<const uint8_t>) const {
  return nullptr;
}

std::unique_ptr<TFrameWriter> TGraphic::StartAnimation(TStream&, int, int, int, const TEncodeOptions&) {
  return nullptr;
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
  // A short read trims the result: asking for 256 bytes with 40 left gives 40.
  bytes.resize(got);
  return bytes;
}

}  // namespace vantrel
