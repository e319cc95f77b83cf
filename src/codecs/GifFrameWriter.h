#pragma once

#include <memory>

#include "codecs/Animation.h"
#include "platform/Stream.h"

namespace vantrel {

// An animated GIF written frame by frame to the stream: the logical screen of the given
// size, a NETSCAPE2.0 block unless the animation plays once (loopCount 1; 0 loops for
// ever), and each frame whole at the screen's origin with a palette of its own (median
// cut, as a still GIF), its delay in hundredths of a second and no transparency (alpha is
// not written, as for a still). Frames are encoded as they come: none is held.
std::unique_ptr<TFrameWriter> StartGifAnimation(TStream& stream, int width, int height, int loopCount);

}  // namespace vantrel
