// SPDX-License-Identifier: GPL-3.0-or-later
// The icon files the package installs: the scalable icon must look like the
// painted pixel sizes, because both come from the same painting.

#include "icon_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cstdlib>

#include "ui/artwork.h"

namespace twinmere::artwork {
namespace {

QImage RenderSvg(const QString& path, int size) {
    QSvgRenderer renderer(path);
    EXPECT_TRUE(renderer.isValid()) << path.toStdString();
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::magenta);  // shows through wherever the drawing leaves a gap
    QPainter p(&image);
    renderer.render(&p);
    p.end();
    return image;
}

QImage Painted(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    art::PaintAppIcon(p, size);
    p.end();
    return image;
}

// The share of pixels whose channels all lie within `tolerance` of the other
// picture's (antialiased edges may differ a little between renderers).
double ShareAlike(const QImage& a, const QImage& b, int tolerance) {
    EXPECT_EQ(a.size(), b.size());
    long alike = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(q)) <= tolerance)
                ++alike;
        }
    }
    return double(alike) / (a.width() * a.height());
}

class IconFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(IconFiles, ThemeHoldsEveryPixelSizeAndTheScalableIcon) {
    ASSERT_TRUE(WriteIconTheme(dir.path()));
    for (const QSize& size : art::AppIcon().availableSizes()) {
        const QString path =
            dir.filePath(QString("%1x%2/apps/twinmere.png").arg(size.width()).arg(size.height()));
        EXPECT_EQ(QImage(path).size(), size) << path.toStdString();
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("scalable/apps/twinmere.svg")));
}

TEST_F(IconFiles, ScalableIconIsVectorsOverA256UnitViewBox) {
    const QString path = dir.filePath("twinmere.svg");
    ASSERT_TRUE(WriteAppIconSvg(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 256 256\""));
    EXPECT_TRUE(svg.contains("<path")) << "the outlines are drawn as paths";
    EXPECT_FALSE(svg.contains("<image")) << "no embedded pixels in a scalable icon";
    EXPECT_EQ(QSvgRenderer(path).viewBox(), QRect(0, 0, 256, 256));
}

// Rendered at 256 px it matches the 256 px PNG; rendered at 512 px it
// matches the painting done straight at 512 px, so it scales as the
// painting does.
TEST_F(IconFiles, ScalableIconRendersAsThePaintingDoes) {
    const QString path = dir.filePath("twinmere.svg");
    ASSERT_TRUE(WriteAppIconSvg(path));
    const QImage png = art::AppIcon().pixmap(256).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(ShareAlike(RenderSvg(path, 256), png, 8), 0.99);
    EXPECT_GT(ShareAlike(RenderSvg(path, 512), Painted(512), 8), 0.99);
    // A different picture does not pass: the comparison can fail.
    EXPECT_LT(ShareAlike(RenderSvg(path, 256), Painted(256).mirrored(false, true), 8), 0.5);
}

TEST_F(IconFiles, UnwritableFolderIsAFailure) {
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(WriteAppIconSvg(dir.filePath("file/twinmere.svg")));
    EXPECT_FALSE(WriteIconTheme(dir.filePath("file")));
}

}  // namespace
}  // namespace twinmere::artwork

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
