#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/Stream.h"

namespace vantrel {

// The largest frame the coded pictures of a HEIF file (HEIC or AVIF) may have, from their
// own headers rather than the ispe property that libheif reports: the decoder allocates by
// the coded size. An AV1 picture's sequence header (in its av1C property or at the start
// of its data), parsed by dav1d; an HEVC picture's sequence parameter set (in its hvcC
// property), read here, as libde265 has no call for it. The plan counts this size, and a
// picture that codes more than its declared size fails before it is decoded.
struct TCodedFrameSize {
  int64_t Width = 0;
  int64_t Height = 0;
};

enum class TCodedFormat { Av1, Hevc };

// From a whole file in memory; nullopt when no coded header of the format is found (libheif
// then fails the file, or it has no such picture).
std::optional<TCodedFrameSize> LargestCodedFrame(std::span<const uint8_t> file, TCodedFormat format);
// The same from a stream at the file's start, reading the top-level box headers, the meta
// box (at most 16 MiB of it) and, for AV1, the first bytes of each item's data.
std::optional<TCodedFrameSize> LargestCodedFrame(TStream& stream, TCodedFormat format);

// The picture size of an HEVC sequence parameter set NAL unit (its two-byte header
// included), or nullopt when it is not one or is cut short.
std::optional<TCodedFrameSize> HevcPictureSize(std::span<const uint8_t> nal);

}  // namespace vantrel
