// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening web and mail addresses in the desktop's default application.

#include <QString>

namespace twinmere {

// The product's web page, fixed by the build configuration.
QString ProductWebAddress();

// Hands `address` to the desktop (no owner window, shown normally). False
// when nothing could open it.
bool OpenAddress(const QString& address);

}  // namespace twinmere
