// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/launch.h"

#include <QDesktopServices>
#include <QUrl>

namespace twinmere {

QString ProductWebAddress() {
    // TWINMERE_WEB_ADDRESS is a macro fixed by the build configuration.
    return QStringLiteral(TWINMERE_WEB_ADDRESS);
}

bool OpenAddress(const QString& address) {
    // fromUserInput also accepts an address without a scheme.
    return QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

}  // namespace twinmere
