/*
 * Defines the translatable display names of the image name tags and gathers them in one array for
 * lookup by position.
 */
#include "core/ImageNameTags.h"

namespace vantrel {

namespace {
const TResourceString sTagFileName{"uimagetools.stagfilename", "File name"};
const TResourceString sTagExtension{"uimagetools.stagextension", "File extension"};
const TResourceString sTagParent{"uimagetools.stagparent", "Parent folder"};
const TResourceString sTagWidth{"uimagetools.stagwidth", "Width"};
const TResourceString sTagHeight{"uimagetools.stagheight", "Height"};
const TResourceString sTagTargetWidth{"uimagetools.stagtargetwidth", "Target Width"};
const TResourceString sTagTargetHeight{"uimagetools.stagtargetheight", "Target Height"};
const TResourceString sTagCounter{"uimagetools.stagcounter", "Counter"};
const TResourceString sTagSubfolder{"uimagetools.stagsubfolder", "Subfolder"};
}  // namespace

// The order here decides which name belongs to which index, so a new name needs its matching
// place. Too few entries would still compile and leave null pointers at the end.
const std::array<const TResourceString*, ImageNameTagCount> ImageNameTagNames = {
    &sTagFileName, &sTagExtension, &sTagParent, &sTagWidth, &sTagHeight, &sTagTargetWidth, &sTagTargetHeight,
    &sTagCounter, &sTagSubfolder};

}  // namespace vantrel
