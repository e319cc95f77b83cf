#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "codecs/Animation.h"

namespace vantrel {

// The frames of an animated WebP through libwebp's animation decoder, each the canvas as
// the decoder composes it (blending and disposal applied; an uncovered canvas is
// transparent), with its duration and the file's loop count (0: for ever). The count and
// the canvas come from the demuxer, which reads the chunks only: the decoder, and its two
// canvases, are made at the first frame. nullptr for a still WebP or one frame.
std::unique_ptr<TFrameReader> OpenWebPFrames(std::span<const uint8_t> data);

// An animated WebP through libwebp's animation encoder: lossy at quality 1..100 (or
// lossless), alpha kept. The encoder holds the coded frames; at Finish the assembled file
// is handed to finish, which writes it.
std::unique_ptr<TFrameWriter> StartWebPAnimation(int width, int height, int loopCount, int quality, bool lossless,
                                                 std::function<void(std::vector<uint8_t>)> finish);

}  // namespace vantrel
