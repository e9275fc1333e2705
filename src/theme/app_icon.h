#pragma once

#include <QIcon>
#include <QImage>

namespace theme {

// The manager's own icon: a server glyph on the primary colour, drawn at the
// asked size. The Windows program carries the same picture as its .ico
// (packaging/windows/talvora-manager.ico, written by talvora-icon).
QImage appIconImage(int size);
QIcon appIcon();

} // namespace theme
