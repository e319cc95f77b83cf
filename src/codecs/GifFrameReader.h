#pragma once

#include <memory>
#include <span>

#include "codecs/Animation.h"

namespace vantrel {

// Every frame of a GIF, composed on the logical screen: the frame's
// opaque pixels over what the previous frame left, after that frame's disposal (none or
// "do not dispose": kept; background: its rectangle cleared, to transparent when the first
// frame or the frame itself has a transparent index, else to the background colour;
// previous: its rectangle restored). Local and global colour tables, interlacing, delays
// (hundredths of a second) and the NETSCAPE2.0 loop count are read; a GIF without a loop
// block plays once (LoopCount 1). Images without a delay are shown with the next image that
// has one, as one frame (TGifFrameGrouping). A file of more than 2^18 images is refused.
// Images whose LZW data is broken draw the rows they decoded, and a file that ends inside
// an image ends before that image.
//
// The screen is the only picture held between frames (with the rectangle a "previous"
// disposal restores); each frame's indices are decoded row by row straight onto it.
// The frames are those of both GIF suites (tests/suites) but for one choice: a disposal to
// the background in a file without transparency restores the background colour, as Pillow
// does, where browsers show the page through. nullptr for a file of fewer than two frames.
std::unique_ptr<TFrameReader> OpenGifFrames(std::span<const uint8_t> data);

}  // namespace vantrel
