#pragma once

#include <Qt>

namespace vantrel {

// The program's own data of an image-list item, beside its text, icon and tooltip.
inline constexpr int StateRole = Qt::UserRole;      // TItemState
inline constexpr int PathRole = Qt::UserRole + 1;   // the path's bytes (QByteArray); the text only shows it
// What the last run made of the file (QSize, qint64); absent before it was processed.
inline constexpr int TargetSizeRole = Qt::UserRole + 2;
inline constexpr int TargetBytesRole = Qt::UserRole + 3;

}  // namespace vantrel
