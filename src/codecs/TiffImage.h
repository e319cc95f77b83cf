#pragma once

#include <optional>
#include <string>

#include "codecs/Graphic.h"

namespace vantrel {

struct TTiffRational {
  uint32_t Numerator = 0;
  uint32_t Denominator = 1;
  friend bool operator==(const TTiffRational&, const TTiffRational&) = default;
};

// Tags kept from the first image of a loaded file and written back when set.
struct TTiffMetadata {
  std::optional<std::string> Artist;            // 315
  std::optional<std::string> Copyright;         // 33432
  std::optional<std::string> DateTime;          // 306, "YYYY:MM:DD HH:NN:SS"
  std::optional<std::string> DocumentName;      // 269
  std::optional<std::string> ImageDescription;  // 270
  std::optional<std::string> HostComputer;      // 316
  std::optional<std::string> Make;              // 271
  std::optional<std::string> Model;             // 272
  std::optional<std::string> Software;          // 305
  std::optional<uint16_t> ResolutionUnit;       // 296
  std::optional<TTiffRational> XResolution;     // 282
  std::optional<TTiffRational> YResolution;     // 283
};

// TIFF through libtiff.
class TTiffImage : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // "II" or "MM", then version 42 (TIFF) or 43 (BigTIFF)
  // The directories through libtiff, read from the stream: the largest image's size,
  // upright, as the decoder chooses and turns it.
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }

  TTiffMetadata Metadata;

  // Pixels of another graphic; the metadata comes along only from another TIFF.
  void Assign(const TGraphic& source) override;

 protected:
  void Decode(std::span<const uint8_t> data) override;
  // Strips and tiles stored top row first; other orientations decode whole.
  std::unique_ptr<TRowSource> OpenRows(std::span<const uint8_t> data) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;
};

}  // namespace vantrel
