/*
 * Checks the built-in pictures by the pixels they render, with no stored reference images. Each
 * picture becomes a QImage whose size, chosen points and colour counts are tested. All colour
 * checks go through one tolerance test, so smoothed edges and small drawing differences pass. The
 * two round signs share one test body, run once per data row.
 */
#include "ui/pictures.h"

#include <QImage>
#include <QTest>

using namespace vantrel::ui;

namespace {

// The tolerance is inclusive and per channel: at 40, (40, 40, 88) matches (0, 0, 128) but (41, 0,
// 128) does not. The alpha condition keeps transparent pixels, whose colour may read as black,
// from matching.
bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() > 200;
}

int countNear(const QImage &image, const QColor &colour, int tolerance = 40)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void roundSigns_data();
    void roundSigns();
    void banner();
    void globeIconSizes();
};

void TestPictures::roundSigns_data()
{
    // Column names and types must agree with the QFETCH lines in roundSigns().
    QTest::addColumn<QImage>("sign");
    QTest::addColumn<QColor>("disc");
    QTest::newRow("information") << pictures::informationSign().toImage() << QColor(0, 0, 128);
    QTest::newRow("question mark") << pictures::questionMark().toImage() << QColor(0, 128, 0);
}

void TestPictures::roundSigns()
{
    QFETCH(QImage, sign);
    QFETCH(QColor, disc);
    QCOMPARE(sign.size(), QSize(32, 32));
    // Round: the corners show through.
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(sign.pixelColor(corner).alpha(), 0);
    // A black rim where the disc meets its edge, the disc's colour inside it, white on it.
    QVERIFY(near(sign.pixelColor(16, 0), Qt::black, 90) || near(sign.pixelColor(16, 1), Qt::black, 90));
    // Two columns are tried because the rim's thickness may vary; black is 128 away from either
    // disc colour in one channel, so the rim cannot pass.
    QVERIFY(near(sign.pixelColor(4, 16), disc, 20) || near(sign.pixelColor(5, 16), disc, 20));
    const int white = countNear(sign, Qt::white);
    // Of 1024 pixels, too few white ones mean a missing symbol, too many a swamped disc.
    QVERIFY2(white > 15 && white < 250, qPrintable(QString::number(white)));
    QVERIFY(countNear(sign, disc, 20) > 300);
}

void TestPictures::banner()
{
    const QImage image = pictures::banner().toImage();
    QCOMPARE(image.size(), QSize(53, 475));
    QVERIFY(near(image.pixelColor(1, 1), QColor(248, 248, 252), 8));
    // Thin blue-grey lines from top to bottom.
    int lineColumns = 0;
    // A column counts only if it matches near both ends, so a line that stops short is left out.
    for (int x = 0; x < image.width(); ++x)
        lineColumns += near(image.pixelColor(x, 2), QColor(160, 176, 200), 12) &&
                       near(image.pixelColor(x, 472), QColor(160, 176, 200), 12);
    QVERIFY(lineColumns >= 5);
    // The name runs down the band: light grey letters spread over its length, not across.
    int top = image.height(), bottom = 0, left = image.width(), right = 0;
    // The bounds start inverted: with no letter found, bottom - top is -475 and the length check
    // fails.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), QColor(192, 192, 192), 10)) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    QVERIFY2(bottom - top > 250, qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
    QVERIFY(right - left < 40);
}

void TestPictures::globeIconSizes()
{
    const QIcon icon = pictures::globeIcon();
    const auto sizes = icon.availableSizes();
    // QIcon scales larger pictures down on request, so only this list proves that 16 x 16 has its
    // own drawing.
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));
    for (int size : {32, 16}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // A yellow stand below a globe with blue sea and green land.
        QVERIFY(countNear(image, QColor(255, 255, 0), 60) > 0);
        QVERIFY(countNear(image, QColor(0, 0, 255), 60) > 0);
        // Either shade of green is enough.
        QVERIFY(countNear(image, QColor(0, 255, 0), 90) + countNear(image, QColor(0, 128, 0), 60) > 0);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
}

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
