/*
 * Saves scripts from a template set and checks the bytes written, the values refused and the
 * reason given when a Save fails. Most tests build a Folder, which puts a small template, header
 * and footer in a temporary folder; they load it, take the values, change them and hand them to
 * saveScript. The load has to come before the values and the Save, as both work from the loaded
 * set. Expected scripts are made by applying replaced() to a known text, so a row states only what
 * differs. A second template keeps its values in here-documents, and perl itself is run to print
 * them back. Tests that limit the file size change the whole process and must put the old limit
 * back.
 */
#include "generator/messages.h"
#include "generator/script_writer.h"
#include "generator/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace vantrel;

using Edit = std::function<void(FormValues &)>;
// QVariant has to know the type before a data table can hold functions in a column and QFETCH can
// take them out again.
Q_DECLARE_METATYPE(Edit)

// A Save that fails: what the case changes in the program folder before the load, and in
// the values or the folder the Save writes to afterwards.
struct Failing {
    // Runs on the program folder before the templates are read, so it can remove or rewrite a
    // template, or put something in the script's place.
    std::function<void(const QString &folder)> beforeLoad;
    // Gets the folder by reference, so a case can send the Save elsewhere while the set stays
    // loaded from the original folder.
    std::function<void(FormValues &, std::string &folder)> beforeSave;
};
// A row holds both steps in one cell; registering the struct makes that possible.
Q_DECLARE_METATYPE(Failing)
Q_DECLARE_METATYPE(vantrel::messages::Id)

namespace {

// The same text goes into header.txt and into the template, because a Save finds the header by its
// text. A change to one alone would leave the header unreplaced.
const QByteArray kHeader = "<h1>Kop</h1>\n<p>regel</p>\n";
const QByteArray kFooter = "<p>voet</p>\n";

// A small template with every placeholder once, in the order the rows take them.
QByteArray fixtureTemplate(const QByteArray &header = kHeader, const QByteArray &footer = kFooter)
{
    // The doubled backslashes put \@ in the file. The recipient's placeholder stands there twice,
    // once bare and once in quotes, and the two are filled by different rules: see "variable
    // recipient" in rows_data().
    return "#!/usr/bin/perl\n" + header +
           "to=webmaster\\@example.com\n"
           "$recipient = \"webmaster\\@example.com\";\n"
           "subject=Form Results\n"
           "thanks=BDank u wel voor uw medewerking.\n"
           "version=12.0\n"
           "mail=/usr/sbin/sendmail\n"
           "home=www.example.com\n"
           "reply=a090 b090 c090\n"
           "required='email','name'\n"
           "show=a080 a070\n" +
           footer;
}

// The fixture with the designed values filled in and no box checked.
QByteArray filledDefaults()
{
    // With reply off only the first of its three placeholders is filled, so b090 and c090 stay.
    // The recipients are empty after a load, hence "to=" with nothing behind it. The Save adds the
    // last CR LF after the footer's own line end.
    return "#!/usr/bin/perl\n" + kHeader +
           "to=\n"
           "$recipient = \"webmaster\\@example.com\";\n"
           "subject=Brennock CGI handler result\n"
           "thanks=Uw e-mail is verstuurd!\n"
           "version=1.0\n"
           "mail=/usr/sbin/sendmail\n"
           "home=https://www.example.com\n"
           "reply=0 b090 c090\n"
           "required=email,bericht\n"
           "show=0 0\n" +
           kFooter + "\r\n";
}

// Returns void because the Qt Test checks inside it return without a value.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Opened without the Text flag, so line ends reach the disk as given on Windows too; the line
    // end tests depend on that.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The count is compared so that a short write fails here and not later as a puzzling
    // difference in a script.
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file must not look like an empty one, so it reads as a text that no expected
    // script equals.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList cgiFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(QRegularExpression("cgi$|save"));
}

// A program folder holding the fixture, loaded into a template set.
struct Folder {
    // The folder and everything saved in it are removed when the object goes.
    QTemporaryDir dir;
    TemplateSet set;
    QString path() const { return dir.path(); }
    std::string folder() const { return dir.path().toStdString(); }

    // Only writes the files. Loading is a separate call, so a test can first remove or change one
    // of them.
    explicit Folder(const QByteArray &tmpl = fixtureTemplate(), const QByteArray &header = kHeader,
                    const QByteArray &footer = kFooter)
    {
        writeFile(path() + "/header.txt", header);
        writeFile(path() + "/footer.txt", footer);
        writeFile(path() + "/mailer.cgi", tmpl);
    }
    // Reads the folder as it is at this moment. Changes to the files after it do not belong to the
    // fixture's values any more.
    LoadOutcome load() { return loadTemplates(set, folder()); }

    // The values as the window would hand them over right after loading.
    FormValues values(const QString &title = "form") const
    {
        // Meant to be called after load(), since the values come from the set. The default title
        // "form" is why the tests look for form.cgi.
        FormValues v = valuesAfterLoad(set);
        v.title = title.toStdString();
        return v;
    }
};

// A path as the program shows it: with the platform's separator throughout.
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// A template that keeps its values in here-documents and prints them back. Header and
// subject chomped, footer as it stands, the rest with the line end of their line.
QByteArray hereDocumentTemplate()
{
    // The header is followed by a line end of the template's own, which chomp takes off again:
    // "ab" becomes the body "ab\n" and comes back as "ab". The footer has no such extra line end,
    // so its value must bring one or be empty. T_THANKS is in double quotes and interpolates;
    // T_MAIL is opened with <<~ and may be indented. The NUL between the values keeps them apart,
    // as they hold line breaks themselves.
    return "#!/usr/bin/perl\n"
           "use strict;\n"
           "chomp(my $h = <<'T_HEADER');\n" +
           kHeader +
           "\nT_HEADER\n"
           "my $f = <<'T_FOOTER';\n" +
           kFooter +
           "T_FOOTER\n"
           "chomp(my $s = <<'T_SUBJECT');\nForm Results\nT_SUBJECT\n"
           "my $t = <<\"T_THANKS\";\nBDank u wel voor uw medewerking.\nT_THANKS\n"
           "my $m = <<~T_MAIL;\n    /usr/sbin/sendmail\n    T_MAIL\n"
           "binmode STDOUT;\nprint join(\"\\0\", $h, $f, $s, $t, $m);\n";
}

// Applies the edits in order, each to the result of the one before, and each to the first place
// found only. Put a longer or more exact text where a short one could match too early.
QByteArray replaced(QByteArray text, const std::vector<std::pair<QByteArray, QByteArray>> &edits)
{
    for (const auto &[from, to] : edits) {
        const auto at = text.indexOf(from);
        // A text that is not found is passed over without a word, so a mistyped search text shows
        // up only as a difference in the comparison that follows.
        if (at >= 0)
            text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

// A test without a _data slot runs once; the others run once for each row of theirs. Each test
// builds its own folder, so they do not depend on their order.
class TestSave : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void designedValuesIntoTheShippedTemplate();
    void refusals_data();
    void refusals();
    void secondSaveStartsFromTheLoadedTemplate();
    void incompleteLoad_data();
    void incompleteLoad();
    void titlesOutsideTheFolderFail_data();
    void titlesOutsideTheFolderFail();
    void unwritableFolderFails();
    void failedWriteKeepsEarlierFile();
    void lineEndsAndEncodings();
    void byteOrderMarksAreDropped_data();
    void byteOrderMarksAreDropped();
    void scriptIsExecutable();
    void valuesComeBackFromPerlOrNothingIsWritten_data();
    void valuesComeBackFromPerlOrNothingIsWritten();
    void eachFailureSaysWhy_data();
    void eachFailureSaysWhy();
};

void TestSave::rows_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QByteArray>("expected");

    // An edit that does nothing: the values go out as valuesAfterLoad() gave them.
    QTest::newRow("designed defaults") << Edit([](FormValues &) {}) << filledDefaults();
    // Turning reply on fills the three placeholders of that line: a090 becomes 1, b090 the subject
    // and c090 the message.
    QTest::newRow("reply on") << Edit([](FormValues &v) {
        v.reply = true;
        v.replySubject = "Bedankt";
        v.replyMessage = "We antwoorden snel.";
    }) << replaced(filledDefaults(), {{"reply=0 b090 c090", "reply=1 Bedankt We antwoorden snel."}});
    // One value fills two placeholders, a080 and a070.
    QTest::newRow("show values on") << Edit([](FormValues &v) { v.showValues = true; })
                                    << replaced(filledDefaults(), {{"show=0 0", "show=1 1"}});
    // The quoted address gives way to ('to'), so the statement refers to the form's field. Reply
    // is on here with an empty subject and message, which leaves the two blanks after "reply=1".
    QTest::newRow("variable recipient") << Edit([](FormValues &v) {
        v.variableRecipient = v.reply = true;
        v.recipient = "a\\@site.nl,b\\@site.nl";
    })
                                        << replaced(filledDefaults(), {{"to=\n", "to=a\\@site.nl,b\\@site.nl\n"},
                                                                       {"$recipient = \"webmaster\\@example.com\";",
                                                                        "$recipient = ('to');"},
                                                                       {"reply=0 b090 c090", "reply=1  "}});
    // An empty footer removes the text altogether, and what remains after the "show" line is the
    // CR LF that the Save adds.
    QTest::newRow("edited header and footer") << Edit([](FormValues &v) {
        v.editedHeader = "<h1>Nieuw</h1>\n";
        v.editedFooter = "";
    }) << replaced(filledDefaults(), {{kHeader, "<h1>Nieuw</h1>\n"}, {kFooter + "\r\n", "\r\n"}});
    // Without passing over written values, row 11 would take the subject's "a090".
    QTest::newRow("value holds a later search text")
        << Edit([](FormValues &v) {
               // a090 is what the reply row searches for later. The texts in the thanks value do
               // the same to the version, mail program and show rows. All must stay as typed,
               // while the real placeholders below them are still filled.
               v.subject = "a090 test";
               v.thanks = "12.0 /usr/sbin/sendmail a080";
           })
        << replaced(filledDefaults(), {{"subject=Brennock CGI handler result", "subject=a090 test"},
                                       {"thanks=Uw e-mail is verstuurd!", "thanks=12.0 /usr/sbin/sendmail a080"}});
    QTest::newRow("typed values go in as typed")
        << Edit([](FormValues &v) {
               // The three bytes are the euro sign in UTF-8, and \\n is a backslash and an n, not
               // a line break. The subject stands outside any quotes in this template, and nothing
               // in it is escaped or changed.
               v.subject = "Prijs: \"\xe2\x82\xac 5\" $x @y \\n";
               v.perlLine = "#!/usr/bin/perl -T";
           })
        << replaced(filledDefaults(),
                    {{"subject=Brennock CGI handler result", "subject=Prijs: \"\xe2\x82\xac 5\" $x @y \\n"},
                     {"#!/usr/bin/perl\n", "#!/usr/bin/perl -T\n"}});
}

void TestSave::rows()
{
    QFETCH(Edit, edit);
    QFETCH(QByteArray, expected);
    Folder f;
    QVERIFY(f.load().ok);
    // Taken after the load and then changed by the row, as a user would change a freshly opened
    // window.
    auto v = f.values();
    edit(v);
    const auto outcome = saveScript(f.set, v, f.folder());
    QVERIFY2(outcome.ok, outcome.detail.c_str());
    QCOMPARE(QString::fromStdString(outcome.path), shown(f.path() + "/form.cgi"));
    // Without an argument the message is in Dutch.
    QCOMPARE(QString::fromStdString(outcome.message()), "Bestand opgeslagen als:" + shown(f.path() + "/form.cgi"));
    QCOMPARE(readFile(f.path() + "/form.cgi"), expected);
    // The working copy now holds the script, without the final line end.
    QCOMPARE(QByteArray::fromStdString(f.set.workingCopy.text()) + "\r\n", expected);
}

// The shipped template with the designed values: the 16 rows' placeholders replaced as
// always, every hand-kept line as the template has it.
void TestSave::designedValuesIntoTheShippedTemplate()
{
    TemplateSet set;
    QVERIFY(loadTemplates(set, VANTREL_TEST_DATA_DIR).ok);
    // The script goes to a folder of its own, so the shipped templates are read but never written
    // next to.
    QTemporaryDir out;
    FormValues v = valuesAfterLoad(set);
    v.title = "form";
    const auto outcome = saveScript(set, v, out.path().toStdString());
    QVERIFY2(outcome.ok, outcome.detail.c_str());
    const QByteArray expected = replaced(readFile(QStringLiteral(VANTREL_TEST_DATA_DIR) + "/mailer.cgi"),
                                         {{"webmaster\\@example.com\n", "\n"},
                                          {"Form Results", "Brennock CGI handler result"},
                                          {"BDank u wel voor uw medewerking.", "Uw e-mail is verstuurd!"},
                                          {"12.0", "1.0"},
                                          {"\nwww.example.com\n", "\nhttps://www.example.com\n"},
                                          {"'a090'", "'0'"},
                                          {"'email','name'", "email,bericht"},
                                          {"'a080'", "'0'"},
                                          {"'a070'", "'0'"}}) +
                                "\r\n";
    QCOMPARE(readFile(out.path() + "/form.cgi"), expected);
}

// Each value a Save refuses: the refusal names the setting and why in both languages, and
// every file of the folder is as it was, an earlier script of that title included.
void TestSave::refusals_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("why"); // part of the English reason

    // Keeps just the pointer. That works because the rows pass string literals, which outlive the
    // table; a temporary string would not.
    const auto title = [](const char *t) { return Edit([t](FormValues &v) { v.title = t; }); };
    QTest::newRow("empty title") << title("") << "title"
                                 << "is empty";
    QTest::newRow("title with a path") << title("../outside") << "title"
                                       << "a file name, not a path";
    QTest::newRow("title with a backslash") << title("sub\\form") << "title"
                                            << "a file name, not a path";
    QTest::newRow("title with ..") << title("a..b") << "title"
                                   << "holds ..";
    QTest::newRow("title with a control character") << title("a\tb") << "title"
                                                    << "control character";
    // The title gets .cgi added, so "mailer" would overwrite the template.
    QTest::newRow("title the template") << title("mailer") << "title"
                                        << "own file mailer.cgi";
    // Case is ignored and an extension already typed is not doubled, so this is the same file as
    // in the row above.
    QTest::newRow("title the template, other case, .cgi") << title("MAILER.Cgi") << "title"
                                                          << "own file mailer.cgi";
    QTest::newRow("title the header") << title("Header.TXT") << "title"
                                      << "own file header.txt";
    // The fixture has no readme.txt. refusalOf() is given the values and no folder, so the name
    // alone is enough to refuse it.
    QTest::newRow("title the help text") << title("readme.txt") << "title"
                                         << "own file readme.txt";
    QTest::newRow("title a device") << title("CON") << "title"
                                    << "for a device";
    // Windows reserves these names with an extension as well, so nul.txt is still the device.
    QTest::newRow("title a device with extension") << title("nul.txt") << "title"
                                                   << "for a device";
    QTest::newRow("title a serial port") << title("com1") << "title"
                                         << "for a device";
    QTest::newRow("title a printer port") << title("LPT9.cgi") << "title"
                                          << "for a device";
    // This row has no platform condition: a title that Windows cannot store is refused on Linux
    // too, and a script keeps a name that can be copied to either.
    QTest::newRow("title Windows refuses") << title("a:b") << "title"
                                           << "Windows does not allow";
    QTest::newRow("title ending in a dot") << title("form.") << "title"
                                           << "ends with a dot";
    // Goes through the setting's key, so the text is set the way a typed one is. The key must
    // exist, because the result of settingByKey is dereferenced.
    const auto set = [](const char *key, const char *value) {
        return Edit([key, value](FormValues &v) { setSettingText(*settingByKey(key), v, value); });
    };
    QTest::newRow("recipient in words") << set("recipients", "me at my site") << "recipients"
                                        << "not an e-mail address";
    // The first address is good, with its @ escaped. The reason must quote the bad one and not the
    // whole list.
    QTest::newRow("second recipient bad") << set("recipients", "a\\@b.nl, kapot") << "recipients"
                                          << "\"kapot\"";
    QTest::newRow("recipient on two lines") << set("recipients", "a@b.nl\nc@d.nl") << "recipients"
                                            << "line break";
    QTest::newRow("subject on two lines") << set("subject", "a\nb") << "subject"
                                          << "line break";
    // One above the upper limit, which is 100000.
    QTest::newRow("mails per hour too many") << set("mails_per_hour", "100001") << "mails_per_hour"
                                             << "0 .. 100000";
    // Perl reads a number with a leading zero as octal, so 010 would mean 8. It is refused as not
    // being a whole number instead of being read as 10.
    QTest::newRow("mails per hour octal") << set("mails_per_hour", "010") << "mails_per_hour"
                                          << "whole number";
    QTest::newRow("spool limit negative") << set("spool_limit", "-1") << "spool_limit"
                                          << "whole number";
    // Zero is allowed for the mails per hour but not here: the range starts at 1.
    QTest::newRow("read time zero") << set("read_timeout", "0") << "read_timeout"
                                    << "1 .. 3600";
    QTest::newRow("read time empty") << set("read_timeout", "") << "read_timeout"
                                     << "whole number";
    // The folder is written between single quotes in the script, so a quote in it would end the
    // string early.
    QTest::newRow("private folder with a quote") << set("private_dir", "/x'y") << "private_dir"
                                                 << "no '";
    QTest::newRow("trap field with a blank") << set("honeypot", "leeg laten") << "honeypot"
                                             << "plain field name";
    QTest::newRow("origin with a path") << set("allowed_origins", "https://a.nl/pad") << "allowed_origins"
                                        << "\"https://a.nl/pad\" is not an origin";
    // The first origin is good; the reason has to quote the second.
    QTest::newRow("origin of another scheme") << set("allowed_origins", "https://a.nl ftp://b.nl") << "allowed_origins"
                                              << "\"ftp://b.nl\"";
    // Ports end at 65535.
    QTest::newRow("origin with a bad port") << set("allowed_origins", "http://a.nl:70000") << "allowed_origins"
                                            << "not an origin";
    // A browser takes an address that starts with two slashes as another host, not as a path on
    // this site. That is why the reason asks for one slash.
    QTest::newRow("thanks page of another site's path") << set("thanks_url", "//evil.nl/") << "thanks_url"
                                                        << "starting with one /";
    QTest::newRow("thanks page relative") << set("thanks_url", "dank.html") << "thanks_url"
                                          << "starting with one /";
    QTest::newRow("thanks page script") << set("thanks_url", "javascript:alert(1)") << "thanks_url"
                                        << "http(s) address";
    QTest::newRow("visitors' language") << set("language", "de") << "language"
                                        << "nl or en";
}

void TestSave::refusals()
{
    QFETCH(Edit, edit);
    QFETCH(QString, key);
    QFETCH(QString, why);
    Folder f;
    QVERIFY(f.load().ok);
    // Stands for a script saved before under the same title, so the snapshots also show that it is
    // not overwritten.
    writeFile(f.path() + "/form.cgi", "earlier");
    // Base64 keeps every byte of a file comparable inside a QString. Hidden files are included, so
    // a temporary file left behind would show up as well.
    const auto snapshot = [&] {
        QStringList all;
        for (const QString &name : QDir(f.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            all << name + "=" + QString::fromLatin1(readFile(f.path() + "/" + name).toBase64());
        return all;
    };
    const QStringList before = snapshot();
    auto v = f.values();
    edit(v);
    // Asked directly first and then through saveScript, so that the check and the Save are both
    // seen to turn the value down.
    const auto refusal = refusalOf(v);
    // Ends the test when there is no refusal, as the lines below dereference it.
    QVERIFY(refusal);
    QCOMPARE(QString::fromLatin1(refusal->setting->key), key);
    QVERIFY2(QString::fromStdString(refusal->english).contains(why), refusal->english.c_str());
    // A reason opens with the setting's own name in the language asked for, so the user can find
    // the field.
    QVERIFY(QString::fromStdString(refusal->reason(Language::English)).startsWith(refusal->setting->name.english));
    QVERIFY(QString::fromStdString(refusal->reason(Language::Dutch)).startsWith(refusal->setting->name.dutch));
    // Equal texts would mean that one language was never translated.
    QVERIFY(refusal->dutch != refusal->english);
    const auto outcome = saveScript(f.set, v, f.folder());
    QVERIFY(!outcome.ok);
    QCOMPARE(snapshot(), before);
}

void TestSave::secondSaveStartsFromTheLoadedTemplate()
{
    // A template missing the subject placeholder: the subject lands nowhere.
    Folder f(replaced(fixtureTemplate(), {{"subject=Form Results\n", ""}}));
    // A placeholder that is not in the template does not make the load or the Save fail; its value
    // is just not written.
    QVERIFY(f.load().ok);
    auto v = f.values();
    v.subject = "verloren";
    QVERIFY(saveScript(f.set, v, f.folder()).ok);
    const auto first = readFile(f.path() + "/form.cgi");
    QCOMPARE(first, replaced(filledDefaults(), {{"subject=Brennock CGI handler result\n", ""}}));

    // The first Save has already replaced these placeholders in the working copy. Both changes can
    // reach the second script only if it is filled from the template as loaded, not from the first
    // result.
    v.thanks = "Tot ziens";
    v.showValues = true;
    QVERIFY(saveScript(f.set, v, f.folder()).ok);
    QCOMPARE(readFile(f.path() + "/form.cgi"),
             replaced(first, {{"thanks=Uw e-mail is verstuurd!", "thanks=Tot ziens"}, {"show=0 0", "show=1 1"}}));
    QCOMPARE(cgiFiles(f.path()), (QStringList{"form.cgi", "mailer.cgi"}));
}

void TestSave::incompleteLoad_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("firstFailed");
    // The number of files read before the first one that failed. The order is header, footer,
    // template, so a missing footer gives 1.
    QTest::addColumn<int>("loaded");

    QTest::newRow("header missing") << QStringList{"header.txt"} << "header.txt" << 0;
    QTest::newRow("footer missing") << QStringList{"footer.txt"} << "footer.txt" << 1;
    QTest::newRow("template missing") << QStringList{"mailer.cgi"} << "mailer.cgi" << 2;
    // Loading stops at the first failure, so only the header is reported.
    QTest::newRow("all missing") << QStringList{"header.txt", "footer.txt", "mailer.cgi"} << "header.txt" << 0;
}

void TestSave::incompleteLoad()
{
    QFETCH(QStringList, missing);
    QFETCH(QString, firstFailed);
    QFETCH(int, loaded);
    Folder f;
    for (const auto &name : missing)
        QVERIFY(QFile::remove(f.path() + "/" + name));
    const auto outcome = f.load();
    QVERIFY(!outcome.ok);
    QCOMPARE(QString::fromStdString(outcome.failedFile.value_or("")), firstFailed);
    QCOMPARE(f.set.loadedCount, loaded);
    // The first three boxes are in loading order; the edited copies come last, as they are filled
    // only after a complete load.
    const TextBuffer *boxes[] = {&f.set.defaultHeader, &f.set.defaultFooter, &f.set.workingCopy, &f.set.editedHeader,
                                 &f.set.editedFooter};
    const QByteArray contents[] = {kHeader, kFooter, fixtureTemplate(), kHeader, kFooter};
    // With the footer missing `loaded` is 1: the default header keeps its text and the other four
    // boxes must be empty. No row loads more than 2, so the edited copies are expected empty in
    // each.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(QByteArray::fromStdString(boxes[i]->text()), i < loaded ? contents[i] : QByteArray());

    const auto save = saveScript(f.set, f.values(), f.folder());
    QVERIFY(!save.ok);
    QCOMPARE(save.reason, messages::Id::TemplatesIncomplete);
    // The full path of the first file that failed, in the platform's own notation, so the message
    // tells the user where to look.
    QCOMPARE(QString::fromStdString(save.subject), shown(f.path() + "/" + firstFailed));
    // No form.cgi may appear. What is left is the template, unless the row removed it.
    QCOMPARE(cgiFiles(f.path()),
             QStringList{missing.contains("mailer.cgi") ? QStringList{} : QStringList{"mailer.cgi"}});
}

void TestSave::titlesOutsideTheFolderFail_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("separator") << "sub/form";
    QTest::newRow("parent folder") << "../form";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    // Common file systems allow 255 bytes for a name, so 300 cannot be stored.
    QTest::newRow("too long for the file system") << QString(300, 'x');
#ifdef _WIN32
    QTest::newRow("backslash") << "sub\\form";
    // A colon would write into a stream of a file "a"; devices are no files at all.
    QTest::newRow("stream of another file") << "a:b";
    QTest::newRow("drive") << "C:form";
    QTest::newRow("reserved character") << "form?";
    QTest::newRow("console device") << "con";
    QTest::newRow("null device, any case and extension") << "Nul.txt";
    QTest::newRow("serial port") << "COM1";
#endif
}

void TestSave::titlesOutsideTheFolderFail()
{
    QFETCH(QString, title);
    Folder f;
    // With this folder in place "sub/form" would be a path that can be written, so the failure
    // cannot come from a folder that does not exist.
    QVERIFY(QDir(f.path()).mkdir("sub"));
    QVERIFY(f.load().ok);
    const auto outcome = saveScript(f.set, f.values(title), f.folder());
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.message().starts_with("Er is een fout opgetreden\n\n"));
    QCOMPARE(cgiFiles(f.path()), QStringList{"mailer.cgi"});
    // Looks inside the subfolder too, since cgiFiles() lists the top folder only.
    QVERIFY(QDir(f.path() + "/sub").isEmpty());
}

void TestSave::unwritableFolderFails()
{
    Folder f;
    QVERIFY(f.load().ok);
    // Not writable even for root: a folder gone since the load, and /proc.
    QTemporaryDir gone;
    const auto goneFolder = gone.path().toStdString();
    gone.remove();
    // The set loaded well, so the missing folder is all that can make this Save fail.
    QVERIFY(!saveScript(f.set, f.values(), goneFolder).ok);
#ifndef _WIN32
    QVERIFY(!saveScript(f.set, f.values(), "/proc").ok);
    QVERIFY(!QFile::exists("/proc/form.cgi"));
#endif
}

void TestSave::failedWriteKeepsEarlierFile()
{
    Folder f;
    QVERIFY(f.load().ok);
    auto v = f.values();
    QVERIFY(saveScript(f.set, v, f.folder()).ok);
    const auto earlier = readFile(f.path() + "/form.cgi");

    // Makes the new script differ from the earlier one, so a replaced or half-written file would
    // be seen below.
    v.subject = "een veel langer onderwerp dan het eerste";
#ifdef _WIN32
    // Another program holds the script open without letting it be replaced (an editor, a
    // virus scanner): the new file is written whole, but cannot take the name.
    const HANDLE held =
        CreateFileW(QDir::toNativeSeparators(f.path() + "/form.cgi").toStdWString().c_str(), GENERIC_READ,
                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    const auto outcome = saveScript(f.set, v, f.folder());
    // Released before the checks, because a failing check returns at once and an open handle would
    // keep Windows from removing the temporary folder.
    CloseHandle(held);
#else
    // Let the next write run out of room half way: the file size limit makes write() fail.
    signal(SIGXFSZ, SIG_IGN);
    // Passing the limit normally sends SIGXFSZ, which ends the process. With the signal ignored,
    // write() returns an error instead and the Save has to deal with it.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Far less than the script needs, so the write begins and then fails. Only the soft limit is
    // lowered; a process may raise that again up to the hard limit, so it can be put back.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto outcome = saveScript(f.set, v, f.folder());
    // Put back before any check, since a failing check leaves the function and later tests in this
    // process would run with the limit still on.
    setrlimit(RLIMIT_FSIZE, &old);
#endif

    QVERIFY(!outcome.ok);
    QCOMPARE(readFile(f.path() + "/form.cgi"), earlier);
    // A Save that fails half way must also clean up the file it was writing.
    QCOMPARE(cgiFiles(f.path()), (QStringList{"form.cgi", "mailer.cgi"}));
}

void TestSave::lineEndsAndEncodings()
{
    // CRLF files: header and footer are still found, the script has LF inside.
    {
        // Takes a copy, so the shared header and footer constants keep their LF line ends.
        auto crlf = [](QByteArray s) { return s.replace("\n", "\r\n"); };
        Folder f(crlf(fixtureTemplate()), crlf(kHeader), crlf(kFooter));
        QVERIFY(f.load().ok);
        auto v = f.values();
        v.editedHeader = "<h1>Nieuw</h1>\n";
        QVERIFY(saveScript(f.set, v, f.folder()).ok);
        // Inside the script the line ends are LF again; the only CR LF is the one that the Save
        // adds at the end. The new header shows that the old one was found despite its CR LF.
        QCOMPARE(readFile(f.path() + "/form.cgi"), replaced(filledDefaults(), {{kHeader, "<h1>Nieuw</h1>\n"}}));
    }
    // A Windows-1252 template is written back in Windows-1252.
    {
        // A single byte E9 before a "<" is not valid UTF-8, which makes these files readable as
        // Windows-1252 only.
        const QByteArray header = "<h1>Caf\xe9</h1>\n";
        Folder f(fixtureTemplate(header), header);
        QVERIFY(f.load().ok);
        // In memory the text is UTF-8, so the one byte E9 has become the two bytes C3 A9.
        QCOMPARE(QByteArray::fromStdString(f.set.defaultHeader.text()), QByteArray("<h1>Caf\xc3\xa9</h1>\n"));
        auto v = f.values();
        v.subject = "Prijs \xe2\x82\xac 5, \xc3\xab"; // € and ë both exist in Windows-1252
        QVERIFY(saveScript(f.set, v, f.folder()).ok);
        const auto written = readFile(f.path() + "/form.cgi");
        QVERIFY(written.contains("<h1>Caf\xe9</h1>\n"));
        // The way back: the euro sign is byte 80 in Windows-1252 and the ë is EB, one byte each.
        QVERIFY(written.contains("subject=Prijs \x80 5, \xeb\n"));

        v.subject = "\xe6\xbc\xa2"; // 漢 has no place in it: nothing is written
        const auto outcome = saveScript(f.set, v, f.folder());
        QVERIFY(!outcome.ok);
        // The earlier script is compared as a whole, so a file cut off at the character that does
        // not fit would fail here.
        QCOMPARE(readFile(f.path() + "/form.cgi"), written);
    }
}

void TestSave::byteOrderMarksAreDropped_data()
{
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("header") << QStringList{"header.txt"};
    QTest::newRow("footer") << QStringList{"footer.txt"};
    QTest::newRow("template") << QStringList{"mailer.cgi"};
    // Three marked files are also the signal for CR LF line ends: see the check on the size in the
    // test.
    QTest::newRow("all three, CRLF") << QStringList{"header.txt", "footer.txt", "mailer.cgi"};
}

void TestSave::byteOrderMarksAreDropped()
{
    QFETCH(QStringList, marked);
    const QByteArray bom = "\xef\xbb\xbf";
    // Builds one file of the fixture for the row: a mark in front if the row names the file, and
    // CR LF throughout in the row that names all three.
    auto file = [&](const char *name, QByteArray text) {
        if (marked.size() == 3)
            text.replace("\n", "\r\n");
        return marked.contains(name) ? bom + text : text;
    };
    Folder f(file("mailer.cgi", fixtureTemplate()), file("header.txt", kHeader), file("footer.txt", kFooter));
    QVERIFY(f.load().ok);
    // With the mark left on, the text from header.txt would differ from the same text inside the
    // template and would not be found there.
    QCOMPARE(QByteArray::fromStdString(f.set.defaultHeader.text()), kHeader);
    QCOMPARE(QByteArray::fromStdString(f.set.editedFooter.text()), kFooter);
    auto v = f.values();
    // New texts for both, so that a header or footer that was not found shows as an old one left
    // in the script.
    v.editedHeader = "<h1>Nieuw</h1>\n";
    v.editedFooter = "<p>nieuw</p>\n";
    QVERIFY(saveScript(f.set, v, f.folder()).ok);
    // The expected script starts with #! as its very first bytes. A mark before it would keep the
    // system from recognising the interpreter line.
    QCOMPARE(readFile(f.path() + "/form.cgi"),
             replaced(filledDefaults(), {{kHeader, "<h1>Nieuw</h1>\n"}, {kFooter, "<p>nieuw</p>\n"}}));
}

void TestSave::scriptIsExecutable()
{
#ifdef _WIN32
    QSKIP("Windows files have no mode bits");
#else
    Folder f;
    QVERIFY(f.load().ok);
    // With this mask a mode of 0777 becomes 0750: the group loses write and others lose all. It
    // shows that the user's umask is respected and not overruled by a fixed mode.
    const mode_t old = umask(027);
    // Kept in a variable so that the umask is put back before a check can return.
    const bool ok = saveScript(f.set, f.values(), f.folder()).ok;
    umask(old);
    QVERIFY(ok);
    struct stat st {};
    QCOMPARE(stat((f.path() + "/form.cgi").toLocal8Bit().constData(), &st), 0);
    // The mask 07777 drops the file type bits of st_mode and keeps the permissions along with the
    // set-id and sticky bits, which must be off.
    QCOMPARE(st.st_mode & 07777, mode_t(0750));
#endif
}

void TestSave::valuesComeBackFromPerlOrNothingIsWritten_data()
{
    QTest::addColumn<Edit>("edit");
    // True when the Save must succeed and perl must print the very same values; false when it must
    // fail and leave the earlier script alone.
    QTest::addColumn<bool>("carried");

    QTest::newRow("quotes, sigils, backslashes") << Edit([](FormValues &v) {
        // Quotes, sigils and backslashes mean nothing inside a document opened with single quotes.
        // The header's last line looks like an opener, but it is part of a body and opens nothing.
        v.subject = "'\"$x @y \\n \\";
        v.editedHeader = "<p>$HOME @ARGV \\' \"</p>\n<<'T_FOOTER'\n";
    }) << true;
    QTest::newRow("header line is another terminator")
        << Edit([](FormValues &v) { v.editedHeader = "T_FOOTER\nT_SUBJECT"; }) << true;
    // Perl would stop at the value's second line and take the rest of the header for code.
    QTest::newRow("header line is its own terminator")
        << Edit([](FormValues &v) { v.editedHeader = "a\nT_HEADER\nb\n"; }) << false;
    // The template's line end follows the value, so the line becomes the terminator with CR LF
    // after it, and that is refused as well.
    QTest::newRow("own terminator with a CR") << Edit([](FormValues &v) { v.editedHeader = "T_HEADER\r"; }) << false;
    // This document is opened without ~, so its terminator counts only at the very start of a
    // line.
    QTest::newRow("own terminator indented") << Edit([](FormValues &v) { v.editedHeader = " T_HEADER\n"; }) << true;
    // The value has no line end, but the template puts one right after it, which makes its last
    // line the terminator.
    QTest::newRow("own terminator as the last line")
        << Edit([](FormValues &v) { v.editedHeader = "a\nT_HEADER"; }) << false;
    // A document opened with <<~ may have blanks before its terminator, so the four blanks of the
    // template do not save this value.
    QTest::newRow("indented document, indented terminator")
        << Edit([](FormValues &v) { v.mailProgram = "T_MAIL"; }) << false;
    QTest::newRow("CR LF in the header") << Edit([](FormValues &v) { v.editedHeader = "a\r\nb\n"; }) << false;
    // The CR is the last character typed, but the template's LF comes right after it, so the
    // script would hold CR LF here as well.
    QTest::newRow("CR at the header's end") << Edit([](FormValues &v) { v.editedHeader = "ab\r"; }) << false;
    QTest::newRow("lone CR inside a line") << Edit([](FormValues &v) { v.editedHeader = "a\rb\n"; }) << true;
    // The template has no line end between the footer and T_FOOTER. The line would read
    // "<p>x</p>T_FOOTER" and the document would not end there.
    QTest::newRow("footer runs into its terminator")
        << Edit([](FormValues &v) { v.editedFooter = "<p>x</p>"; }) << false;
    QTest::newRow("footer with its line end") << Edit([](FormValues &v) { v.editedFooter = "<p>x</p>\n\n"; }) << true;
    // Nothing is left between the opening line and the terminator, which is a valid document with
    // an empty body.
    QTest::newRow("empty footer") << Edit([](FormValues &v) { v.editedFooter = ""; }) << true;
    QTest::newRow("subject is its own terminator") << Edit([](FormValues &v) { v.subject = "T_SUBJECT"; }) << false;
    // By the time the subject is read the header's document has ended, so its terminator is plain
    // text here.
    QTest::newRow("subject is the header's terminator") << Edit([](FormValues &v) { v.subject = "T_HEADER"; }) << true;
    // The thanks document is in double quotes, where perl gives $ a meaning. The next row is a
    // text without one.
    QTest::newRow("sigil in an interpolating document") << Edit([](FormValues &v) { v.thanks = "5 $"; }) << false;
    QTest::newRow("plain text in an interpolating document") << Edit([](FormValues &v) { v.thanks = "Dank!"; }) << true;
    QTest::newRow("line break in a one-line field") << Edit([](FormValues &v) { v.subject = "a\nb"; }) << false;
    QTest::newRow("interpreter without #!") << Edit([](FormValues &v) { v.perlLine = "/usr/bin/perl"; }) << false;
    QTest::newRow("interpreter that is not perl") << Edit([](FormValues &v) { v.perlLine = "#!/bin/sh"; }) << false;
    QTest::newRow("perl through env") << Edit([](FormValues &v) { v.perlLine = "#!/usr/bin/env perl"; }) << true;
}

void TestSave::valuesComeBackFromPerlOrNothingIsWritten()
{
    QFETCH(Edit, edit);
    QFETCH(bool, carried);
    Folder f(hereDocumentTemplate());
    QVERIFY(f.load().ok);
    auto v = f.values();
    // Saves the unchanged values first, so there is an earlier script that a refused Save must
    // leave as it was.
    QVERIFY(saveScript(f.set, v, f.folder()).ok);
    const QByteArray earlier = readFile(f.path() + "/form.cgi");
    edit(v);
    const auto outcome = saveScript(f.set, v, f.folder());
    QCOMPARE(outcome.ok, carried);
    if (!carried) {
        QVERIFY(outcome.message().starts_with(messages::text(messages::Id::Error, Language::Dutch)));
        QCOMPARE(readFile(f.path() + "/form.cgi"), earlier);
        return;
    }
#ifdef _WIN32
    QSKIP("no perl under Windows: the Linux build reads the values back, and the Windows script is the same");
#endif
    QProcess perl;
    // The script is handed to perl as an argument, so the path in its first line need not exist on
    // this machine.
    perl.start("perl", {f.path() + "/form.cgi"});
    QVERIFY(perl.waitForFinished());
    // Warnings count as failures too: a value that perl complains about was not carried cleanly.
    QCOMPARE(perl.readAllStandardError(), QByteArray());
    const QList<QByteArray> read = perl.readAllStandardOutput().split('\0');
    // In the order in which the template joins them. The thanks and the mail program are not
    // chomped there, so the line end of their line comes back with them.
    const QList<QByteArray> typed = {QByteArray::fromStdString(v.editedHeader),
                                     QByteArray::fromStdString(v.editedFooter), QByteArray::fromStdString(v.subject),
                                     QByteArray::fromStdString(v.thanks) + "\n",
                                     QByteArray::fromStdString(v.mailProgram) + "\n"};
    QCOMPARE(read, typed);
}

void TestSave::eachFailureSaysWhy_data()
{
    using messages::Id;
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<Id>("reason");
    // What the message names: a file or folder of the program's folder ("/name"), or a text.
    QTest::addColumn<QString>("names");

    // For the rows that change nothing at this step. Both steps are called without a check, and an
    // empty std::function would throw.
    const auto none = [](const QString &) {};
    const auto keep = [](FormValues &, std::string &) {};
    // Copies the template into the function it returns, because that runs in the test, long after
    // this table was made.
    const auto template_ = [](const QByteArray &tmpl) {
        return [tmpl](const QString &folder) { writeFile(folder + "/mailer.cgi", tmpl); };
    };
    // The folder is not created, and the templates have been loaded from the real one by then.
    QTest::newRow("folder gone") << Failing{none, [](FormValues &, std::string &folder) { folder += "/gone"; }}
                                 << Id::FolderNotWritable << "/gone";
    // The test has written form.cgi as a file. It is removed first, as a folder cannot be made
    // under a name in use.
    QTest::newRow("a folder in the script's place")
        << Failing{[](const QString &folder) { QFile::remove(folder + "/form.cgi") && QDir(folder).mkdir("form.cgi"); },
                   keep}
        << Id::TargetInTheWay << "/form.cgi";
    QTest::newRow("title too long for a file name")
        << Failing{none, [](FormValues &v, std::string &) { v.title = std::string(300, 'x'); }} << Id::NameTooLong
        << "";
    QTest::newRow("template gone") << Failing{[](const QString &folder) { QFile::remove(folder + "/mailer.cgi"); },
                                              keep}
                                   << Id::TemplatesIncomplete << "/mailer.cgi";
    // The settings' checks refuse these before anything is written; the refusal names the setting.
    QTest::newRow("title with a folder") << Failing{none, [](FormValues &v, std::string &) { v.title = "sub/form"; }}
                                         << Id::Refused << "";
    QTest::newRow("line break in a one-line field")
        << Failing{none, [](FormValues &v, std::string &) { v.subject = "a\nb"; }} << Id::Refused << "";
    QTest::newRow("interpreter without #!")
        << Failing{none, [](FormValues &v, std::string &) { v.perlLine = "/usr/bin/perl"; }} << Id::NoInterpreterLine
        << "";
    // The added comment holds a byte that is not valid UTF-8, which makes the whole template
    // Windows-1252. The subject's character does not exist there, and the message names the
    // encoding.
    QTest::newRow("character outside Windows-1252")
        << Failing{template_(fixtureTemplate() + "# caf\xe9\n"),
                   [](FormValues &v, std::string &) { v.subject = "\xe6\xbc\xa2"; }}
        << Id::NotInEncoding << "Windows-1252";
    QTest::newRow("sigil in an interpolating document")
        << Failing{template_(hereDocumentTemplate()), [](FormValues &v, std::string &) { v.thanks = "5 $"; }}
        << Id::InterpolatedValue << "";
    QTest::newRow("a line that ends its document")
        << Failing{template_(hereDocumentTemplate()), [](FormValues &v, std::string &) { v.subject = "T_SUBJECT"; }}
        << Id::ValueBreaksScript << "";
    // The default header starts on the line that opens a document and runs into its body.
    QTest::newRow("template changed around a value")
        << Failing{template_("#!/usr/bin/perl\nprint <<'T_X'; # " + kHeader + "T_X\n" + kFooter),
                   [](FormValues &v, std::string &) { v.editedHeader = "<p>anders</p>\n"; }}
        << Id::TemplateShape << "";
#ifndef _WIN32
    QTest::newRow("disk full") << Failing{none,
                                          [](FormValues &, std::string &) {
                                              // The file size limit makes write() fail as a full disk does.
                                              signal(SIGXFSZ, SIG_IGN);
                                              rlimit small{};
                                              getrlimit(RLIMIT_FSIZE, &small);
                                              // Lowers the soft limit only. The test stores the
                                              // old limit before it calls this step and puts it
                                              // back after the Save.
                                              small.rlim_cur = 64;
                                              setrlimit(RLIMIT_FSIZE, &small);
                                          }}
                               << Id::DiskFull << "/form.cgi";
#endif
}

void TestSave::eachFailureSaysWhy()
{
    QFETCH(Failing, failing);
    QFETCH(messages::Id, reason);
    QFETCH(QString, names);
    Folder f;
    // Put there before the row's own step, which may remove it again.
    writeFile(f.path() + "/form.cgi", "earlier");
    failing.beforeLoad(f.path());
    // The result is not checked, because the row without a template expects this load to fail and
    // the Save to report it.
    f.load();
    FormValues v = f.values();
    std::string folder = f.folder();
#ifndef _WIN32
    rlimit old{};
    // Read before beforeSave runs, since that step may lower it.
    getrlimit(RLIMIT_FSIZE, &old);
#endif
    failing.beforeSave(v, folder);
    const auto outcome = saveScript(f.set, v, folder);
#ifndef _WIN32
    // Back to the old limit before the first check, as a failing check would return with the limit
    // still lowered.
    setrlimit(RLIMIT_FSIZE, &old);
#endif

    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.reason, reason);
    // The temporary folder has a new name in each run, so a row gives only the end of the path and
    // it is completed here. Texts such as the encoding's name stay as they are.
    if (names.startsWith('/'))
        names = shown(f.path() + names);
    QCOMPARE(QString::fromStdString(outcome.subject), names);
    // The lead text, then the reason in the author's language, naming the file or folder.
    const QString dutch = QString::fromStdString(outcome.message(Language::Dutch));
    const QString english = QString::fromStdString(outcome.message(Language::English));
    QVERIFY2(dutch.startsWith("Er is een fout opgetreden\n\n"), qPrintable(dutch));
    QVERIFY2(english.startsWith("An error occurred\n\n"), qPrintable(english));
    // What goes into the message: for a refused value the setting's reason, which depends on the
    // language, and otherwise the outcome's subject, which is the same in both.
    const auto named = [&](Language language) {
        return outcome.refusal ? outcome.refusal->reason(language) : outcome.subject;
    };
    // The lead "Er is een fout opgetreden" is 25 characters and two line ends make 27, so the rest
    // is the reason alone. The English lead is 17 plus 2, hence 19 below.
    QCOMPARE(dutch.mid(27), QString::fromUtf8(messages::format(reason, Language::Dutch, {named(Language::Dutch)})));
    QCOMPARE(english.mid(19),
             QString::fromUtf8(messages::format(reason, Language::English, {named(Language::English)})));
    // The refusal is there when the reason is Refused and absent for the others, so callers may
    // tell the cases apart by either.
    QCOMPARE(outcome.refusal.has_value(), reason == messages::Id::Refused);
    // A percent sign left over would be a place in the message that nothing was filled into.
    QVERIFY(!dutch.contains('%') && !english.contains('%'));
    QVERIFY(dutch.contains(names) && english.contains(names));
    // Skipped where form.cgi is a folder. Everywhere else the file from before the Save must be
    // untouched.
    if (QFileInfo(f.path() + "/form.cgi").isFile())
        QCOMPARE(readFile(f.path() + "/form.cgi"), QByteArray("earlier"));
}

// None of these tests needs an application object or an event loop of its own; perl is waited for
// with waitForFinished(), which works without one.
QTEST_APPLESS_MAIN(TestSave)
#include "test_save.moc"
