#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/Stream.h"

namespace vantrel {

// The largest frame an AVIF file's AV1 pictures may code, from the sequence header in each
// av1C property of its meta box (the decoder allocates by it), parsed by dav1d. The ispe
// property that libheif reports may declare less: the plan counts this size, and a picture
// that codes more than its declared size fails before it is decoded.
struct TAv1FrameSize {
  int64_t Width = 0;
  int64_t Height = 0;
};

// From a whole file in memory; nullopt when it has no av1C with a sequence header dav1d
// accepts (libheif then fails the file, or it has no AV1 picture).
std::optional<TAv1FrameSize> LargestAv1Frame(std::span<const uint8_t> file);
// The same from a stream at the file's start, reading the top-level box headers and the
// meta box alone (at most 16 MiB of it).
std::optional<TAv1FrameSize> LargestAv1Frame(TStream& stream);

}  // namespace vantrel
