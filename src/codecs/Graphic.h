#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/Animation.h"
#include "codecs/DecodePlan.h"
#include "codecs/EncodeOptions.h"
#include "codecs/ImageMetadata.h"
#include "platform/Stream.h"
#include "resampling/RasterImage.h"
#include "resampling/RowSource.h"

namespace vantrel {

class TGraphic;

// A graphic class as a value: its name, its virtual constructor, its class-level
// content check and its plan reader. The check reads the start of the stream and
// leaves the stream position where it was, whatever happens. ReadHeader gives the file's
// decode plan (DecodePlan.h): it reads from the stream's position (the start of a file the
// check accepted) the header, and beyond it only what the plan needs (seeking over the
// pixel data, never holding it), decodes no pixel, and fails as the decoder would for a
// header it cannot read or a size beyond CheckDecodedImageSize; it leaves the position
// anywhere. What it plans is what Decode and OpenRows then do.
struct TGraphicClassInfo {
  const char* ClassName;
  std::unique_ptr<TGraphic> (*Create)();
  bool (*IsStreamFormat)(TStream& stream);
  TDecodePlan (*ReadHeader)(TStream& stream);
};
using TGraphicClass = const TGraphicClassInfo*;

// A picture of one file format. It holds its pixels as a TRasterImage and,
// until the pixels are changed, the bytes it was loaded from: saving an
// unchanged graphic writes those bytes back untouched, anything else is encoded.
//
// A graphic is used by one thread at a time; graphics of any class may be used
// on several threads at once.
class TGraphic {
 public:
  virtual ~TGraphic() = default;

  virtual TGraphicClass ClassType() const = 0;

  // Reads the rest of the stream and decodes it. Fails with "Wrong image format"
  // when the class's content check rejects the data; decoder errors pass through.
  void LoadFromStream(TStream& stream);
  // Same, from bytes in memory (kept as the loaded bytes).
  void LoadFromBytes(std::vector<uint8_t> bytes);
  // Like LoadFromStream, but where the class can decode the file row by row its pixels
  // are left pending: the decoder is started (the header read and checked, with the
  // errors the whole decode gives), Width and Height are the picture's, and the pixels
  // come either as rows (TakePendingRows) or whole, decoded on first use (Image,
  // TakeImage, DecodePending). Other files are decoded whole at once.
  void LoadPendingFromStream(TStream& stream);
  void LoadPendingFromBytes(std::vector<uint8_t> bytes);
  bool HasPendingRows() const { return FPendingRows != nullptr; }
  // The pending decoder, for the caller to pull the rows from; it reads the loaded
  // bytes, which stay until the pixels are replaced (SetImage), so the graphic must
  // outlive it and keep its pixels until it is done. The graphic is left empty.
  std::unique_ptr<TRowSource> TakePendingRows();
  // Decodes pending pixels whole, from the loaded bytes; nothing when none are pending.
  // EmbeddedMetadata, filled by the opening, stays as it is.
  void DecodePending();
  // Unchanged pixels: the loaded bytes; otherwise the pixels are encoded with the options.
  void SaveToStream(TStream& stream, const TEncodeOptions& options = {});

  int Width() const { return FPendingRows ? FPendingRows->Width() : FImage.Width(); }
  int Height() const { return FPendingRows ? FPendingRows->Height() : FImage.Height(); }
  // The pixels; pending ones are decoded here first (which may throw the decoder's error).
  const TRasterImage& Image() const;

  // Replaces the pixels; the loaded bytes are dropped, so the next save encodes.
  void SetImage(TRasterImage image);
  // Moves the pixels out, leaving an empty image; the loaded bytes are dropped too,
  // since they no longer describe what the graphic holds.
  TRasterImage TakeImage();
  // Takes over a copy of the pixels of any other graphic (never its loaded bytes).
  virtual void Assign(const TGraphic& source);
  // A graphic of this class holding the given pixels, with this one's EmbeddedMetadata and
  // class settings (a TIFF's tags, a PNG's colour type): saved, it encodes them as this one
  // would encode its own. For several outputs made from one decoded picture.
  std::unique_ptr<TGraphic> CopyWithPixels(TRasterImage pixels) const;
  // A graphic of this class with copies of everything this one holds, the loaded bytes
  // included: saved unchanged, it writes what this one writes.
  std::unique_ptr<TGraphic> Copy() const;

  // True while the graphic holds the bytes it was loaded from.
  bool HasLoadedBytes() const { return !FLoadedBytes.empty(); }
  std::span<const uint8_t> LoadedBytes() const { return FLoadedBytes; }

  // Unchanged pixels written back without decoding and encoding them: the loaded bytes
  // become the same file with its EXIF, XMP and IPTC blocks (and resolution) those of
  // EmbeddedMetadata, the coded picture and the colour profile copied byte for byte.
  // With keepOtherBlocks off, every other block that is not needed to show the pixels
  // (comments, text, time, private segments, data after the picture) goes too.
  // False, leaving everything as it was, when the class cannot do that or there are no
  // loaded bytes (or pixels still pending); the caller then encodes.
  bool RewriteLoadedMetadata(bool keepOtherBlocks);

  // The frames of an animated file of this class, read from data that must outlive the
  // reader: the blocks are walked here (a file that ends inside one keeps the frames
  // before it), no frame is decoded until asked for. nullptr when the file holds one
  // picture or the class holds no animation (the default).
  // The format holds animations: OpenFrames and StartAnimation work (GIF, WebP).
  virtual bool HoldsAnimations() const { return false; }
  virtual std::unique_ptr<TFrameReader> OpenFrames(std::span<const uint8_t> data) const;
  // A writer of an animation of width x height in this class's format to the stream, with
  // the options and this graphic's EmbeddedMetadata; loopCount 0 plays for ever. nullptr
  // where the format holds no animation (the default).
  virtual std::unique_ptr<TFrameWriter> StartAnimation(TStream& stream, int width, int height, int loopCount,
                                                       const TEncodeOptions& options);

  // The blocks the file carried beside its pixels (colour profile, EXIF, XMP, IPTC,
  // resolution, orientation): cleared and filled by each load, written by each encode
  // as far as the format can hold them (see ImageMetadata.h). Changing it does not drop
  // the loaded bytes: an unchanged graphic writes its file back as it was.
  TImageMetadata EmbeddedMetadata;

  // Set before a load: a class whose plan has DraftScales decodes the picture at
  // 1/DecodeDenominator of its size (2, 4 or 8; DraftDecodePlan gives the size). Others,
  // and 1, decode it whole.
  int DecodeDenominator = 1;

 protected:
  // Decodes a whole file held in memory into FImage (and the class's own
  // properties). Must check the declared size with CheckDecodedImageSize before
  // allocating, and must never read outside data.
  virtual void Decode(std::span<const uint8_t> data) = 0;
  // Encodes FImage to the stream.
  virtual void Encode(TStream& stream, const TEncodeOptions& options) = 0;
  // Takes over the class's own settings from a graphic of the same class (Copy,
  // CopyWithPixels); the default has none.
  virtual void AssignSettings(const TGraphic&) {}
  // A started decoder of the whole file that hands out the rows top to bottom, giving the
  // same pixels (and setting the same properties) as Decode, and failing where Decode
  // fails; nullptr when this file cannot be read that way. The default is nullptr.
  virtual std::unique_ptr<TRowSource> OpenRows(std::span<const uint8_t> data);
  // The file of data with its metadata blocks replaced as RewriteLoadedMetadata says;
  // nullopt when the class cannot, or data is not a file it can walk. The default: nullopt.
  virtual std::optional<std::vector<uint8_t>> WithMetadataBlocks(std::span<const uint8_t> data,
                                                                 TImageMetadata& metadata, bool keepOtherBlocks);

  TRasterImage FImage;

 private:
  // Forgets the previous picture and fails with "Wrong image format" when the bytes are
  // not of this class's format.
  void StartLoad(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> FLoadedBytes;
  std::unique_ptr<TRowSource> FPendingRows;
};

// Reads up to count bytes from the stream's position and restores the position,
// also when reading fails. Helper for content checks.
std::vector<uint8_t> PeekBytes(TStream& stream, size_t count);

// Defines the class info of a graphic class T, which must have the statics
// bool IsStreamFormat(TStream&) and TDecodePlan ReadHeader(TStream&).
template <typename T>
const TGraphicClassInfo* GraphicClassOf(const char* name) {
  static const TGraphicClassInfo info{name, [] { return std::unique_ptr<TGraphic>(new T()); }, &T::IsStreamFormat,
                                      &T::ReadHeader};
  return &info;
}

}  // namespace vantrel
