// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application icon as the desktop looks for it: one painted PNG per
// pixel size and a scalable SVG, all from the same painting code.

#include <QString>

namespace twinmere::artwork {

// Writes DIR/<n>x<n>/apps/twinmere.png for every size AppIcon() holds and
// DIR/scalable/apps/twinmere.svg, making the folders. Returns false (after
// naming the file on standard error) when any file cannot be written.
bool WriteIconTheme(const QString& dir);

// Writes the icon as SVG: the painting's paths and gradients, no embedded
// pixels, over a 256 x 256 view box. Returns false when the file cannot be
// written.
bool WriteAppIconSvg(const QString& path);

}  // namespace twinmere::artwork
