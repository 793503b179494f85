// SPDX-License-Identifier: GPL-3.0-or-later
#include "icon_files.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgGenerator>
#include <QTextStream>

#include "ui/artwork.h"

namespace twinmere::artwork {

namespace {

// Both the SVG size and its view box use this value, so one painting unit maps to one SVG unit.
constexpr int kSvgUnits = 256;  // the square PaintAppIcon draws in

bool Complain(const QString& path) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
}

// The folder is made if needed. A folder that cannot be made shows up later, when the save into it
// fails and is reported.
QString AppsFolder(const QString& dir, const QString& sizeName) {
    const QString folder = dir + "/" + sizeName + "/apps";
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

bool WriteAppIconSvg(const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kSvgUnits, kSvgUnits));
    svg.setViewBox(QRect(0, 0, kSvgUnits, kSvgUnits));
    svg.setResolution(96);  // CSS pixels: the size attributes then read as 256 px
    svg.setTitle("Twinmere");
    svg.setDescription("A folder on the shore of a lake, its twin mirrored in the water");
    QPainter painter;
    // If the painter cannot start on the generator, false is returned with no message.
    // WriteIconTheme names the file in that case.
    if (!painter.begin(&svg)) return false;
    art::PaintAppIcon(painter, kSvgUnits);
    // QSvgGenerator reports no write error: check what reached the disk.
    return painter.end() && QFile(path).size() > 0;
}

bool WriteIconTheme(const QString& dir) {
    bool ok = true;
    const QIcon icon = art::AppIcon();
    // An icon holding 16x16 and 48x48 gives DIR/16x16/apps/twinmere.png and
    // DIR/48x48/apps/twinmere.png.
    for (const QSize& size : icon.availableSizes()) {
        const QString path =
            AppsFolder(dir, QString("%1x%2").arg(size.width()).arg(size.height())) +
            "/twinmere.png";
        // A failed file clears ok, but the loop goes on, so every other size and the SVG are still
        // written.
        if (!icon.pixmap(size).save(path, "PNG")) ok = Complain(path);
    }
    const QString svg = AppsFolder(dir, "scalable") + "/twinmere.svg";
    if (!WriteAppIconSvg(svg)) ok = Complain(svg);
    return ok;
}

}  // namespace twinmere::artwork
