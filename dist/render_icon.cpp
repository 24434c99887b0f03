// Renders the program's icon for the desktop's icon theme from the drawing the program itself
// uses for its windows: one PNG per size and one SVG.
//
//   render_icon <output folder> <icon name> <size>...
//
// writes <folder>/<size>x<size>/apps/<name>.png for every size and
// <folder>/scalable/apps/<name>.svg, the layout of the hicolor theme.

#include "platform/art/Artwork.h"

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

using kelvora::platform::Picture;

bool ensureFolder(const QString& path) {
    if (QDir().mkpath(path)) {
        return true;
    }
    std::fprintf(stderr, "render_icon: cannot create %s\n", qPrintable(path));
    return false;
}

bool writePng(const QString& folder, const QString& name, int size) {
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    if (!ensureFolder(dir)) {
        return false;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        kelvora::platform::paintPicture(p, Picture::Program, QRectF(0, 0, size, size));
    }
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

bool writeSvg(const QString& folder, const QString& name) {
    const QString dir = folder + QStringLiteral("/scalable/apps");
    if (!ensureFolder(dir)) {
        return false;
    }
    const int unit = kelvora::platform::pictureSize(Picture::Program);
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".svg");
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(QSize(unit, unit));
    svg.setViewBox(QRect(0, 0, unit, unit));
    svg.setTitle(name);
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
        return false;
    }
    p.setRenderHint(QPainter::Antialiasing);
    kelvora::platform::paintPicture(p, Picture::Program, QRectF(0, 0, unit, unit));
    return p.end();
}

} // namespace

int main(int argc, char** argv) {
    // Painting needs no screen; the build may run where there is none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render_icon <output folder> <icon name> <size>...\n");
        return 2;
    }
    const QString folder = args.at(1);
    const QString name = args.at(2);
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "render_icon: bad size %s\n", qPrintable(args.at(i)));
            return 2;
        }
        if (!writePng(folder, name, size)) {
            return 1;
        }
    }
    return writeSvg(folder, name) ? 0 : 1;
}
