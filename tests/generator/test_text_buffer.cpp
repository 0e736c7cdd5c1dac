/*
 * Checks how file bytes become text, how text becomes bytes again, and how a TextBuffer searches,
 * replaces and loads. The decoding tests call the free functions directly. The search tests drive
 * one buffer in a fixed order, selectFirst and then replaceSelection, and judge the result by the
 * text or by the selected offset and length. The loading tests use temporary folders, so each
 * leaves nothing behind for the next.
 */
#include "generator/text_buffer.h"

#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <QFile>

#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace vantrel;

// Qt Test runs the private slots by name and pairs each slot with the one that adds _data to its
// name. Renaming one of a pair without the other leaves the test without its rows.
class TestTextBuffer : public QObject {
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void encodeRoundTripsAndRefuses();
    void findSelectsFirstCaseSensitiveMatch_data();
    void findSelectsFirstCaseSensitiveMatch();
    void findSkipsNearMisses_data();
    void findSkipsNearMisses();
    void findPassesOverWrittenText();
    void loadFileFailureKeepsContent();
    void loadsFromAFolderNamedOutsideAsciiAndTheCodePage();
};

void TestTextBuffer::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("cp1252");

    QTest::newRow("plain LF") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << false;
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n") << false;
    // CR LF counts as one line end and a lone CR as another, so the \r\n\r in the middle gives two
    // newlines, not three.
    QTest::newRow("lone CR and mixed") << QByteArray("a\rb\r\n\rc\r") << QByteArray("a\nb\n\nc\n") << false;
    QTest::newRow("UTF-8 kept") << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << QByteArray("caf\xc3\xa9 \xe2\x82\xac")
                                << false;
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9 \x80 \x93x\x94")
                                  << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d") << true;
    // One invalid sequence moves the whole input to Windows-1252: C0 and AF are then read as two
    // separate characters, each two bytes long in UTF-8.
    QTest::newRow("overlong UTF-8 is not UTF-8") << QByteArray("\xc0\xaf") << QByteArray("\xc3\x80\xc2\xaf") << true;
    // The fault comes only in the last two bytes, after eight ASCII ones, so a check that stops
    // short of the end would wrongly report UTF-8.
    QTest::newRow("truncated sequence at end")
        << QByteArray("abcdefgh\xe2\x82") << QByteArray("abcdefgh\xc3\xa2\xe2\x80\x9a") << true;
    QTest::newRow("byte-order mark dropped")
        << QByteArray("\xef\xbb\xbf#!/usr/bin/perl\r\n") << QByteArray("#!/usr/bin/perl\n") << false;
    QTest::newRow("only a byte-order mark") << QByteArray("\xef\xbb\xbf") << QByteArray() << false;
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the c, a and f would join \xbf. The mark is dropped even though the rest turns out not to be
    // UTF-8.
    QTest::newRow("byte-order mark before Windows-1252") << QByteArray("\xef\xbb\xbf"
                                                                       "caf\xe9")
                                                         << QByteArray("caf\xc3\xa9") << true;
    QTest::newRow("no-break space later is text")
        << QByteArray("a\xef\xbb\xbf") << QByteArray("a\xef\xbb\xbf") << false;
    QTest::newRow("surrogate is not UTF-8")
        << QByteArray("\xed\xa0\x80") << QByteArray("\xc3\xad\xc2\xa0\xe2\x82\xac") << true;
}

void TestTextBuffer::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(bool, cp1252);
    const auto decoded = decodeFileBytes(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(QByteArray::fromStdString(decoded.text), text);
    QCOMPARE(decoded.encoding == Encoding::Windows1252, cp1252);
}

void TestTextBuffer::encodeRoundTripsAndRefuses()
{
    // Every byte of Windows-1252, the five unassigned ones included, survives a round trip.
    std::string all;
    // CR is left out because decoding turns it into LF, and it could not come back from the round
    // trip.
    for (int b = 1; b < 256; ++b)
        if (b != '\r')
            all.push_back(static_cast<char>(b));
    all.push_back('\xff'); // force the Windows-1252 reading
    // A lead byte with nothing after it also puts a cut-off sequence at the very end.
    all.push_back('\xc3');
    const auto decoded = decodeFileBytes(all);
    QVERIFY(decoded.encoding == Encoding::Windows1252);
    const auto back = encodeText(decoded.text, Encoding::Windows1252);
    QVERIFY(back.has_value());
    QCOMPARE(QByteArray::fromStdString(*back), QByteArray::fromStdString(all));

    // A character the code page lacks gives an empty result, not a substitute; the same text
    // encodes unchanged as UTF-8.
    QVERIFY(!encodeText("\xe6\xbc\xa2", Encoding::Windows1252).has_value()); // 漢
    QCOMPARE(QByteArray::fromStdString(encodeText("\xe6\xbc\xa2", Encoding::Utf8).value()), QByteArray("\xe6\xbc\xa2"));
}

void TestTextBuffer::findSelectsFirstCaseSensitiveMatch_data()
{
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<QByteArray>("expected");

    const char *doc = "Form results; Form Results; Form Results.";
    QTest::newRow("first of two, case counts")
        << QByteArray("Form Results") << QByteArray("Form results; X; Form Results.");
    QTest::newRow("missing text changes nothing") << QByteArray("a090") << QByteArray(doc);
    QTest::newRow("empty text changes nothing") << QByteArray() << QByteArray(doc);
    QTest::newRow("match at the very end")
        << QByteArray("s.") << QByteArray("Form results; Form Results; Form ResultX");
}

void TestTextBuffer::findSelectsFirstCaseSensitiveMatch()
{
    QFETCH(QByteArray, needle);
    QFETCH(QByteArray, expected);
    TextBuffer buf("Form results; Form Results; Form Results.");
    buf.selectFirst("Form"); // an earlier selection must not steer the next search
    buf.replaceSelection("Form");
    buf.selectFirst(needle.toStdString());
    // When the needle was not found there is no selection, and the replacement must then insert
    // nothing. The rows for missing and empty text rest on this.
    buf.replaceSelection("X");
    QCOMPARE(QByteArray::fromStdString(buf.text()), expected);
}

void TestTextBuffer::findSkipsNearMisses_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<int>("at"); // -1: no match

    QTest::newRow("rare byte in the middle") << QByteArray("a091 a00 a090") << QByteArray("a090") << 9;
    QTest::newRow("rare byte matches, rest differs") << QByteArray("12.5 12.0") << QByteArray("12.0") << 5;
    // The quote stands at offset 0 in the text but at offset 1 in the needle, so a match lined up
    // on it would begin before the text.
    QTest::newRow("rare byte too close to the start") << QByteArray("'name' x") << QByteArray("x'name'") << -1;
    QTest::newRow("needle longer than the text") << QByteArray("a09") << QByteArray("a090") << -1;
    QTest::newRow("whole text") << QByteArray("#!/usr/bin/perl") << QByteArray("#!/usr/bin/perl") << 0;
    const QByteArray longNeedle = QByteArray("<p>") + QByteArray(100, 'x') + "</p>";
    // The short paragraph shares the needle's first five bytes and takes up nine, so the match
    // starts at 9.
    QTest::newRow("long needle") << QByteArray("<p>xx</p>") + longNeedle << longNeedle << 9;
}

void TestTextBuffer::findSkipsNearMisses()
{
    QFETCH(QByteArray, doc);
    QFETCH(QByteArray, needle);
    QFETCH(int, at);
    TextBuffer buf(doc.toStdString());
    buf.selectFirst(needle.toStdString());
    // A negative offset must be caught here, before the conversion to std::size_t would turn it
    // into a huge one.
    if (at < 0)
        QVERIFY(!buf.hasSelection());
    else
        QCOMPARE(buf.selectionRange(), std::make_optional(std::make_pair(std::size_t(at), std::size_t(needle.size()))));
}

void TestTextBuffer::findPassesOverWrittenText()
{
    TextBuffer buf("subject=Form Results reply=a090");
    buf.selectFirst("Form Results");
    buf.replaceSelection("a090 test");
    QCOMPARE(buf.selectionRange(), std::nullopt);
    buf.selectFirst("a090");
    // The written "a090 test" covers 8 to 17 and also holds the needle. The search must pass it
    // and find the original a090 after " reply=", at 17 + 7 = 24.
    QCOMPARE(buf.selectionRange(), std::make_optional(std::make_pair(std::size_t(24), std::size_t(4))));
    buf.replaceSelection("0");
    QCOMPARE(QByteArray::fromStdString(buf.text()), QByteArray("subject=a090 test reply=0"));

    // Text that only arises by joining around a written value is not a match either.
    TextBuffer joined("ab[x]cd");
    joined.selectFirst("[x]");
    joined.replaceSelection("");
    // The text is now "abcd", but b and c met only through the empty replacement. Nothing is
    // selected, so the "!" is not written.
    joined.selectFirst("bc");
    joined.replaceSelection("!");
    QCOMPARE(QByteArray::fromStdString(joined.text()), QByteArray("abcd"));
}

void TestTextBuffer::loadFileFailureKeepsContent()
{
    QTemporaryDir dir;
    TextBuffer buf("earlier");
    QVERIFY_THROWS_EXCEPTION(FileError, buf.loadFile((dir.path() + "/missing.txt").toStdString()));
    QVERIFY_THROWS_EXCEPTION(FileError, buf.loadFile(dir.path().toStdString())); // a folder
#ifdef _WIN32
    // A device in a file's place is refused.
    QVERIFY_THROWS_EXCEPTION(FileError, buf.loadFile("\\\\.\\NUL"));
#else
    // A named pipe with no writer is refused at once rather than waited on.
    const auto fifo = (dir.path() + "/pipe.txt").toStdString();
    // Opening a pipe for reading normally blocks until a writer appears, so a loader that waited
    // would hang this test instead of failing it.
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    QVERIFY_THROWS_EXCEPTION(FileError, buf.loadFile(fifo));
#endif
    // Checked after all the refused loads, so none of them may have cleared or partly replaced the
    // text.
    QCOMPARE(QByteArray::fromStdString(buf.text()), QByteArray("earlier"));

    const auto path = (dir.path() + "/empty.txt").toStdString();
    // Creates the file with no content; the temporary stream closes it at the end of the
    // statement. An empty file is a valid load and replaces the earlier text.
    std::ofstream(path).flush();
    buf.loadFile(path);
    QCOMPARE(buf.size(), std::size_t(0));
}

void TestTextBuffer::loadsFromAFolderNamedOutsideAsciiAndTheCodePage()
{
    // Paths are UTF-8; Windows' narrow file calls would read them in the ANSI code page.
    QTemporaryDir dir;
    // The ü exists in Windows-1252 but the Chinese character does not, so no reading of the path
    // in that code page can reach the folder.
    const QString folder = dir.path() + QString::fromUtf8("/Mijn bestanden \xc3\xbc \xe6\xbc\xa2");
    QVERIFY(QDir().mkpath(folder));
    QFile f(folder + "/header.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<h1>Kop</h1>\n");
    // Closing writes out the buffered bytes; without it loadFile could find the file still empty.
    f.close();
    TextBuffer buf;
    buf.loadFile((folder + "/header.txt").toStdString());
    QCOMPARE(QByteArray::fromStdString(buf.text()), QByteArray("<h1>Kop</h1>\n"));
}

// No application object is created, so these tests cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestTextBuffer)
#include "test_text_buffer.moc"
