#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codecs/Graphic.h"
#include "platform/Geometry.h"
#include "platform/ResourceString.h"
#include "resampling/RasterImage.h"

namespace vantrel {

extern const TResourceString sMadeSmallerToFit;  // "Made smaller, %dx%d pixels, to fit in %lld bytes"
extern const TResourceString sCannotFitMaxSize;  // "The output does not fit in %lld bytes ..."

// A maximum file size as people write it: "200K", "1.5M", "300000" (K and M counted in
// 1024s, a trailing B or iB allowed, letter case ignored); "", "0" and "none" for no
// maximum (0). Nothing outside TImageOptions::MaxFileSizeRange; nullopt for anything else.
std::optional<int32_t> ParseMaxFileSize(const std::string& text);
// The size as ParseMaxFileSize reads it back: "" for none, "1.5M", "200K" or bytes.
std::string MaxFileSizeText(int32_t bytes);

// What an encode within a maximum size came to.
struct TLimitedEncoding {
  std::vector<uint8_t> Bytes;
  int Quality = 0;      // the level written (1..100); 0 for a lossless encoder
  int Tries = 0;        // encodes made
  TPoint Size{0, 0};    // the pixels written
  bool Scaled = false;  // smaller than the picture given
};

// Resamples a picture to a new size; the search calls it for each smaller try.
using TResampleFunction = std::function<TRasterImage(const TRasterImage& source, int width, int height)>;

// Encodes the graphic's pixels (already resized: decoded and resampled once) in memory
// so that the file holds at most maxBytes. A lossy encoder takes the highest quality
// between 1 and options.Quality that fits, found by bisection over the encodes, its
// steps guided by the sizes met (the level written fits, the next one up does not). When even quality 1, or the lossless
// encoder, gives more, the picture is made smaller by about the square root of the size
// ratio, again from the given pixels each time, until it fits (then the quality is
// searched at that size). A picture that does not fit even at one pixel fails with
// sCannotFitMaxSize: nothing above the maximum is given back. The graphic ends holding
// the pixels written; the metadata's pixel size follows them when they are made
// smaller, and the notes of one encode at that size are left in its metadata.
TLimitedEncoding EncodeWithinSize(TGraphic& graphic, const TEncodeOptions& options, int64_t maxBytes, bool lossy,
                                  const TResampleFunction& resample);

}  // namespace vantrel
