// Writes the program's globe as hicolor PNGs: make_icons ROOT SIZE...
// gives ROOT/<size>x<size>/apps/vantrel.png for every size;
// make_icons --ico FILE SIZE... writes one Windows icon with all the sizes.
#include "ui/pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QList>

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

void appendLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An icon file whose images are stored as PNG, which Windows reads since Vista.
bool writeIco(const QString &file, const QList<QImage> &images)
{
    QList<QByteArray> pngs;
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        pngs.append(png);
    }
    QByteArray out;
    appendLittleEndian(out, 0, 2); // reserved
    appendLittleEndian(out, 1, 2); // an icon, not a cursor
    appendLittleEndian(out, static_cast<quint32>(images.size()), 2);
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        out.append(static_cast<char>(side >= 256 ? 0 : side)); // 0 stands for 256
        out.append(static_cast<char>(side >= 256 ? 0 : side));
        appendLittleEndian(out, 0, 2);  // no palette, reserved
        appendLittleEndian(out, 1, 2);  // colour planes
        appendLittleEndian(out, 32, 2); // bits per pixel
        appendLittleEndian(out, static_cast<quint32>(pngs[i].size()), 4);
        appendLittleEndian(out, offset, 4);
        offset += static_cast<quint32>(pngs[i].size());
    }
    for (const QByteArray &png : pngs)
        out.append(png);
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size() && f.flush();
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
    const bool ico = args[1] == u"--ico";
    if (ico && args.size() < 4) {
        std::fprintf(stderr, "usage: make_icons --ico FILE SIZE...\n");
        return 2;
    }
    const QDir root(args[1]);
    QList<QImage> images;
    for (qsizetype i = ico ? 3 : 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0 || (ico && size > 256)) {
            std::fprintf(stderr, "make_icons: not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        if (ico) {
            images.append(globeAt(globe, size).convertToFormat(QImage::Format_ARGB32));
            continue;
        }
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = root.filePath(dir + QStringLiteral("/vantrel.png"));
        if (!root.mkpath(dir) || !globeAt(globe, size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    if (ico && !writeIco(args[2], images)) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
