#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

// How a JPEG is coded: progressive like its source (a JPEG loaded with more than one
// scan stays progressive, anything else is baseline), always or never. Persisted: the
// numbers must not change.
enum class TJpegProgressive : uint8_t { Source = 0, Always = 1, Never = 2 };
// Chroma resolution of a JPEG: 4:2:0 halves it both ways, 4:4:4 keeps it whole (sharp
// colour edges, larger files). Persisted.
enum class TJpegSubsampling : uint8_t { Yuv420 = 0, Yuv444 = 1 };
// Fast: every row filter None at zlib's default level. Small: the filter chosen per row
// and zlib's best level, the same pixels in fewer bytes. Persisted.
enum class TPngCompression : uint8_t { Fast = 0, Small = 1 };
// TIFF strips uncompressed, or LZW or Deflate with a horizontal predictor. Persisted.
enum class TTiffCompression : uint8_t { None = 0, Lzw = 1, Deflate = 2 };

// What the caller of a save asks of the encoder; each class takes what applies to it.
struct TEncodeOptions {
  // 1..100 for a lossy encoder (JPEG, WebP, AVIF, HEIF, JPEG XL); unset: the graphic's own setting.
  std::optional<int> Quality;
  TJpegProgressive JpegProgressive = TJpegProgressive::Source;
  TJpegSubsampling JpegSubsampling = TJpegSubsampling::Yuv420;
  TPngCompression PngCompression = TPngCompression::Fast;
  TTiffCompression TiffCompression = TTiffCompression::None;
  // WebP (and JPEG XL) coded without loss: the exact pixels, alpha included.
  bool Lossless = false;
};

}  // namespace vantrel
