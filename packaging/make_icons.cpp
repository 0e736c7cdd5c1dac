// Writes the program's globe as hicolor PNGs: make_icons ROOT SIZE...
// gives ROOT/<size>x<size>/apps/vantrel.png for every size.
#include "ui/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace {

// The globe is drawn at 16 and 32 pixels. Whole multiples of the largest drawing
// keep its pixels sharp; other sizes are scaled smoothly from it.
QImage globeAt(const QIcon &globe, int size)
{
    const auto drawn = globe.availableSizes();
    for (const QSize &s : drawn)
        if (s == QSize(size, size))
            return globe.pixmap(s).toImage();
    QSize largest;
    for (const QSize &s : drawn)
        if (s.width() > largest.width())
            largest = s;
    const QImage source = globe.pixmap(largest).toImage();
    const bool whole = size > largest.width() && size % largest.width() == 0;
    return source.scaled(size, size, Qt::IgnoreAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char *argv[])
{
    // A build step has no screen to draw on.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: make_icons ROOT SIZE...\n");
        return 2;
    }
    const QIcon globe = vantrel::ui::pictures::globeIcon();
    if (globe.availableSizes().isEmpty()) {
        std::fprintf(stderr, "make_icons: the globe has no pictures\n");
        return 1;
    }
    const QDir root(args[1]);
    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "make_icons: not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = root.filePath(dir + QStringLiteral("/vantrel.png"));
        if (!root.mkpath(dir) || !globeAt(globe, size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
