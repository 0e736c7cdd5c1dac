// Opening a saved script: the shipped template's scripts read back, in both languages; a script
// the program did not write, or one edited past reading, names the line and why.
#include "generator/script_reader.h"
#include "generator/script_writer.h"
#include "generator/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vantrel;

using Edit = std::function<void(QByteArray &)>;
// Registers the type with QVariant, which is what carries a column's value from addColumn<Edit> to
// QFETCH. Without it the tables could not hold a function as a cell.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(vantrel::Language)

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so the failure shows in the check that uses the
    // bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first line that starts with `start`, counted from 1.
int lineOf(const QByteArray &script, const QByteArray &start)
{
    const QList<QByteArray> lines = script.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i + 1;
    // No line number is ever -1, so unreadable() can tell a mistyped prefix from a real line with
    // its check that the number is above 0.
    return -1;
}

// Swaps the whole line that starts with `start` and keeps its line end. In "a\nmy $X = 1;\n" with
// "my $X" the search finds the line end at 1, so the line starts at 2; the next line end is at 12
// and 10 characters are replaced.
void replaceLine(QByteArray &script, const QByteArray &start, const QByteArray &with)
{
    // Looking for the line end before `start` pins the match to the start of a line; the very
    // first line of a script can therefore not be replaced this way. The + 1 turns a failed
    // search, -1, into 0, which the next check catches.
    const qsizetype at = script.indexOf("\n" + start) + 1;
    QVERIFY(at > 0);
    script.replace(at, script.indexOf('\n', at) - at, with);
}

// One script saved from the shipped template, with the set and the values it came from, so that a
// test can compare what is read back. The folder goes when the object does; `bytes` is a copy in
// memory that the edits change, not the file.
struct Saved {
    TemplateSet set;
    QTemporaryDir dir;
    QByteArray bytes;
    FormValues values;

    explicit Saved(Language language, const std::function<void(FormValues &)> &edit = {})
    {
        // The macro returns without a value, which a constructor allows. The set is loaded first
        // because the values are taken from it.
        QVERIFY(loadTemplates(set, VANTREL_TEST_DATA_DIR).ok);
        values = valuesAfterLoad(set, language);
        // Both tests hand readScriptBytes the same "contact", so the values opened can equal the
        // ones saved.
        values.title = "contact";
        if (edit)
            edit(values);
        // The script goes to the temporary folder, which leaves the shipped test data as it is.
        const auto outcome = saveScript(set, values, dir.path().toStdString());
        QVERIFY2(outcome.ok, outcome.detail.c_str());
        bytes = readFile(QString::fromStdString(outcome.path));
    }
};

} // namespace

// Qt Test runs each slot ending in _data first and then the slot of the same name once for each
// row it made. A row's cells must come in the order of the addColumn calls.
class TestOpen : public QObject {
    Q_OBJECT
private slots:
    void defaultsInEachLanguage_data();
    void defaultsInEachLanguage();
    void readable_data();
    void readable();
    void unreadable_data();
    void unreadable();
};

void TestOpen::defaultsInEachLanguage_data()
{
    QTest::addColumn<Language>("language");
    // Split at the line ends by the test. The last line end leaves an empty piece, which matches
    // any script that has a line end.
    QTest::addColumn<QByteArray>("lines"); // lines the script holds
    QTest::newRow("Dutch") << Language::Dutch
                           << QByteArray("<html lang=\"nl\">\n<title>Formulier</title>\nmy $LANGUAGE = 'nl';\n"
                                         "Uw e-mail is verstuurd!\n");
    QTest::newRow("English") << Language::English
                             << QByteArray("<html lang=\"en\">\n<title>Form</title>\nmy $LANGUAGE = 'en';\n"
                                           "Your e-mail has been sent!\n");
}

// A fresh window's values saved and opened again: the same values, and a Save of them the same
// bytes; the English page header searched for is still the template's own.
void TestOpen::defaultsInEachLanguage()
{
    QFETCH(Language, language);
    QFETCH(QByteArray, lines);
    Saved saved(language);
    // The line end in front makes the text match only at the start of a line; what follows it on
    // that line is not checked.
    for (const QByteArray &line : lines.split('\n'))
        QVERIFY2(saved.bytes.contains("\n" + line), line.constData());
    const auto opened = readScriptBytes(saved.set, saved.bytes.toStdString(), "contact", language);
    QVERIFY2(opened.ok, opened.english.c_str());
    QVERIFY(opened.savesTheSame);
    QVERIFY(opened.values == saved.values);
    QCOMPARE(opened.values.defaultHeader, saved.set.defaultHeader.text());
}

// Scripts that read, though not byte for byte as this template would write them.
void TestOpen::readable_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // False does not mean that the reading failed: the value is read, but a Save would write the
    // script differently.
    QTest::addColumn<bool>("same"); // a Save gives the file's bytes back
    QTest::newRow("saved as it is") << Edit([](QByteArray &) {}) << "mails_per_hour"
                                    << "100" << true;
    QTest::newRow("a number edited by hand")
        << Edit([](QByteArray &s) { replaceLine(s, "my $SPOOL_LIMIT = ", "my $SPOOL_LIMIT = 5000;"); }) << "spool_limit"
        << "5000" << true;
    // The underscores are read away, giving 10000000. A Save writes the number without them, so
    // the bytes differ.
    QTest::newRow("a number grouped as earlier scripts had it")
        << Edit([](QByteArray &s) { replaceLine(s, "my $SPOOL_LIMIT = ", "my $SPOOL_LIMIT = 10_000_000;"); })
        << "spool_limit"
        << "10000000" << false;
    // The empty replacement leaves an empty line where the statement stood. The setting then reads
    // as empty instead of stopping the reading.
    QTest::newRow("a script from before a setting")
        << Edit([](QByteArray &s) { replaceLine(s, "my $THANKS_URL = ", ""); }) << "thanks_url"
        << "" << false;
    QTest::newRow("Windows line ends throughout") << Edit([](QByteArray &s) {
        // The script already ends in CR LF. Those two go first and come back last, since the
        // replacement would otherwise turn them into CR CR LF.
        s.chop(2);
        s.replace("\n", "\r\n");
        s += "\r\n";
    }) << "subject"
                                                  << "Brennock CGI handler result" << false;
    QTest::newRow("variable recipient") << Edit([](QByteArray &s) {
        replaceLine(s, "$recipient = ", "$recipient = ('to');");
    }) << "variable"
                                        << "1" << true;
}

void TestOpen::readable()
{
    QFETCH(Edit, edit);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, same);
    Saved saved(Language::Dutch);
    edit(saved.bytes);
    const auto opened = readScriptBytes(saved.set, saved.bytes.toStdString(), "contact", Language::Dutch);
    QVERIFY2(opened.ok, opened.english.c_str());
    // The key is looked up and dereferenced at once, so a row must name a key that settingByKey
    // knows.
    QCOMPARE(QString::fromStdString(settingText(*settingByKey(key.toStdString()), opened.values)), value);
    QCOMPARE(opened.savesTheSame, same);
}

// Each names the line it could not read; `line` is that line's start in the edited script.
void TestOpen::unreadable_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why"); // part of the English reason

    QTest::newRow("no Perl script") << Edit([](QByteArray &s) { s.prepend("Hello\n"); }) << QByteArray("Hello")
                                    << "no Perl script";
    // The template has not been filled in, so its flag is neither '1' nor '0', and that is the
    // first thing the reader reports.
    QTest::newRow("the template itself") << Edit([](QByteArray &s) {
        s = readFile(QStringLiteral(VANTREL_TEST_DATA_DIR) + "/mailer.cgi");
    }) << QByteArray("my $SEND_REPLY = ") << "must be '1' or '0'";
    QTest::newRow("a text's opening line edited") << Edit([](QByteArray &s) {
        replaceLine(s, "chomp(my $SUBJECT = ", "chomp(my $SUBJECT = <<\"VANTREL_SUBJECT\");");
    }) << QByteArray("chomp(my $SUBJECT = ") << "no longer as Vantrel writes it";
    // Only the terminator's line is taken out. The line reported is the one that opens the text,
    // not the end of the script where the search gave up.
    QTest::newRow("a text that does not end") << Edit([](QByteArray &s) { s.replace("\nVANTREL_THANKS\n", "\n"); })
                                              << QByteArray("chomp(my $THANKS = ") << "does not end in VANTREL_THANKS";
    // The search for the terminator starts 40 characters on, past the start of the statement, and
    // 16 is the length of "VANTREL_VERSION\n", so the whole text goes with its last line end. The
    // line expected is the VANTREL_THANKS terminator, which still stands.
    QTest::newRow("a text gone") << Edit([](QByteArray &s) {
        const qsizetype at = s.indexOf("chomp(my $VERSION_TEXT");
        s.remove(at, s.indexOf("VANTREL_VERSION\n", at + 40) + 16 - at);
    }) << QByteArray("VANTREL_THANKS")
                                 << "$VERSION_TEXT belongs here";
    // Perl would take 1 and '1' alike here, but the reader accepts the quoted form only.
    QTest::newRow("a flag not 1 or 0") << Edit([](QByteArray &s) {
        replaceLine(s, "my $SEND_REPLY = ", "my $SEND_REPLY = 1;");
    }) << QByteArray("my $SEND_REPLY = ")
                                       << "must be '1' or '0'";
    // One checkbox sets both flags, so a script in which they differ has no value to show for it.
    // The second flag is the one reported.
    QTest::newRow("the two show flags disagree")
        << Edit([](QByteArray &s) { replaceLine(s, "my $SHOW_ON_MISSING = ", "my $SHOW_ON_MISSING = '1';"); })
        << QByteArray("my $SHOW_ON_MISSING = ") << "differs";
    QTest::newRow("a recipient statement of its own")
        << Edit([](QByteArray &s) { replaceLine(s, "$recipient = ", "$recipient = 'sales';"); })
        << QByteArray("$recipient = ") << "must be";
    QTest::newRow("a number in words") << Edit([](QByteArray &s) {
        replaceLine(s, "my $MAILS_PER_HOUR = ", "my $MAILS_PER_HOUR = 'veel';");
    }) << QByteArray("my $MAILS_PER_HOUR = ")
                                       << "not a whole number";
    QTest::newRow("a text in double quotes")
        << Edit([](QByteArray &s) { replaceLine(s, "my $HONEYPOT = ", "my $HONEYPOT = \"veld\";"); })
        << QByteArray("my $HONEYPOT = ") << "not a plain text";
    // The C++ text \\' puts a backslash and a quote in the script, so Perl would read /it's. The
    // reader turns down the escape rather than undoing it.
    QTest::newRow("a text with an escape")
        << Edit([](QByteArray &s) { replaceLine(s, "my $PRIVATE_DIR = ", "my $PRIVATE_DIR = '/it\\'s';"); })
        << QByteArray("my $PRIVATE_DIR = ") << "not a plain text";
    QTest::newRow("a statement without its ;")
        << Edit([](QByteArray &s) { replaceLine(s, "my $LANGUAGE = ", "my $LANGUAGE = 'en'"); })
        << QByteArray("my $LANGUAGE = ") << "does not end in ;";
}

void TestOpen::unreadable()
{
    QFETCH(Edit, edit);
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    Saved saved(Language::Dutch);
    edit(saved.bytes);
    const int expected = lineOf(saved.bytes, line);
    QVERIFY(expected > 0);
    const auto opened = readScriptBytes(saved.set, saved.bytes.toStdString(), "contact", Language::Dutch);
    QVERIFY(!opened.ok);
    QCOMPARE(opened.line, expected);
    const QString english = QString::fromStdString(opened.english);
    QVERIFY2(english.startsWith(QString("Line %1: ").arg(expected)) && english.contains(why), qPrintable(english));
    // The Dutch reason must name the same line, so both languages are checked against one number.
    QVERIFY(QString::fromStdString(opened.reason(Language::Dutch)).startsWith(QString("Regel %1: ").arg(expected)));
}

// Makes a main() without an application object, which these tests do not need. The .moc is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_APPLESS_MAIN(TestOpen)
#include "test_open.moc"
