// What the program reads from a published script's answers: the installation page's JSON,
// the checklist made of it, and the served form a test message goes through.
#include "publish/test_message.h"
#include "publish/verify.h"

#include <QFile>
#include <QTest>

#include <string>

using vantrel::Language;
using namespace vantrel::publish;

namespace {

// An answer with every flag true, from which the tests make their variants by changing one piece.
// In the raw string "\/" stays two characters, so the reader has to unescape the path to get
// /srv/private/form.
const std::string kUsable = R"({"script":"vantrel-mailer","version":"1.1","mail_program":true,)"
                            R"("private_folder":true,"private_folder_reason":"",)"
                            R"("private_folder_path":"\/srv\/private\/form","user":"www-data","replies":true})";

// Changes the first occurrence only. The text must contain it: otherwise find gives npos and
// std::string::replace throws.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// An answer in which the mail program is there but the folder cannot be used, for the given
// reason. The path and user are the ones the expected fixes name.
InstallStatus unusableFolder(const char *reason)
{
    return InstallStatus{"1.1", true, false, reason, "/srv/private/form", "www-data", false};
}

} // namespace

// The tests take each step by itself: answer to status, status to checklist, checklist to verdict,
// and page to post. None of them contacts a server; the answers are built from kUsable and the
// page is read from the test folder.
class TestSiteAnswers : public QObject {
    Q_OBJECT

private slots:
    void readsTheScriptsStatusOnly_data();
    void readsTheScriptsStatusOnly();
    void decodesEscapedText();
    void eachFolderReasonHasItsFix_data();
    void eachFolderReasonHasItsFix();
    void allWellNeedsTheMailProgramAndTheFolder_data();
    void allWellNeedsTheMailProgramAndTheFolder();
    void aTestMessageGoesThroughTheServedForm();
};

// An answer counts as the script's only when it has exactly the eight expected members, each once
// and of the right type, with nothing after the closing brace. White space between the members is
// allowed.
void TestSiteAnswers::readsTheScriptsStatusOnly_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("isTheScripts");
    const auto row = [](const char *name, const std::string &json, bool ok) {
        QTest::newRow(name) << QString::fromStdString(json) << ok;
    };
    row("as the script gives it", kUsable, true);
    row("spaces and line ends between", replaced(kUsable, ",", " ,\n "), true);
    row("another program's", replaced(kUsable, "vantrel-mailer", "other-mailer"), false);
    // One member is swapped for another, so there are still eight: counting them would not notice.
    row("a member missing", replaced(kUsable, R"("replies":true)", R"("x":1)"), false);
    row("a member more", replaced(kUsable, "}", R"(,"extra":""})"), false);
    // A repeated member is refused outright; neither "www-data" nor "root" is picked.
    row("a member twice", replaced(kUsable, "}", R"(,"user":"root"})"), false);
    row("a flag as text", replaced(kUsable, R"("mail_program":true)", R"("mail_program":"true")"), false);
    row("a nested object", replaced(kUsable, R"("user":"www-data")", R"("user":{"a":1})"), false);
    row("text after it", kUsable + "x", false);
    // Only the closing brace is missing; all members are complete.
    row("cut off", kUsable.substr(0, kUsable.size() - 1), false);
    row("an HTML page", "<!DOCTYPE html><html></html>", false);
}

void TestSiteAnswers::readsTheScriptsStatusOnly()
{
    QFETCH(QString, json);
    QFETCH(bool, isTheScripts);
    const auto status = readInstallStatus(json.toStdString());
    QCOMPARE(status.has_value(), isTheScripts);
    if (status) {
        QCOMPARE(status->privateFolderPath, std::string("/srv/private/form"));
        QCOMPARE(status->user, std::string("www-data"));
    }
}

void TestSiteAnswers::decodesEscapedText()
{
    const auto status =
        readInstallStatus(replaced(kUsable, R"("\/srv\/private\/form")", R"("\/srv\/priv\u00e9\ud83d\ude00 \"x\"\\")"));
    QVERIFY(status);
    QCOMPARE(status->privateFolderPath, std::string("/srv/priv\xC3\xA9\xF0\x9F\x98\x80 \"x\"\\"));
    // A first half alone, a first half followed by an ordinary character, and a second half alone.
    // Each makes the whole answer invalid, even though only the user's name is affected.
    for (const char *half : {R"("\ud83d")", R"("\ud83d\u0041")", R"("\ude00")"})
        QVERIFY(!readInstallStatus(replaced(kUsable, R"("www-data")", half)));
}

// Each reason the script gives names its fix with the folder's real path and user.
void TestSiteAnswers::eachFolderReasonHasItsFix_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("fix");
    // The language is part of the row's name because "missing" comes in both.
    const auto row = [](const char *reason, Language language, const char *fix) {
        QTest::newRow((std::string(reason) + (language == Language::Dutch ? " nl" : " en")).c_str())
            << reason << static_cast<int>(language) << fix;
    };
    row("missing", Language::English, "install -d -o www-data -m 0700 /srv/private/form");
    row("missing", Language::Dutch, "Maak haar op de server");
    row("cannot_create", Language::English, "install -d -o www-data -m 0700 /srv/private/form");
    row("not_a_folder", Language::English, "mv /srv/private/form /srv/private/form.old");
    row("link", Language::English, "rm /srv/private/form && install -d");
    row("other_owner", Language::Dutch, "chown www-data /srv/private/form");
    row("mode", Language::English, "chmod 0700 /srv/private/form");
    row("not_writable", Language::English, "cannot write to the private folder /srv/private/form");
    row("no_key", Language::English, "its key in the private folder /srv/private/form");
    row("unsafe_file", Language::Dutch, "ls -la /srv/private/form");
    // A reason without a text of its own is quoted in brackets, so that the user still sees what
    // the script said.
    row("something new", Language::English, "(something new)");
}

void TestSiteAnswers::eachFolderReasonHasItsFix()
{
    QFETCH(QString, reason);
    QFETCH(int, language);
    QFETCH(QString, fix);
    const auto items = checklist(unusableFolder(reason.toUtf8().constData()), static_cast<Language>(language));
    // Has to hold before items[2] is read: the private folder is the third of four items.
    QCOMPARE(items.size(), std::size_t(4));
    const CheckItem &folder = items[2];
    QVERIFY(!folder.yes);
    QVERIFY2(folder.fix.find(fix.toStdString()) != std::string::npos, folder.fix.c_str());
    // Whatever the reason, the fix also names the script's setting, as the literal text
    // $PRIVATE_DIR.
    QVERIFY2(folder.fix.find("$PRIVATE_DIR") != std::string::npos, folder.fix.c_str());
}

// Replies are the author's choice: off is shown, but is no fault.
void TestSiteAnswers::allWellNeedsTheMailProgramAndTheFolder_data()
{
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("replies");
    QTest::addColumn<bool>("allWell");
    QTest::newRow("all yes") << true << true << true << true;
    QTest::newRow("replies off") << true << true << false << true;
    QTest::newRow("no mail program") << false << true << true << false;
    QTest::newRow("no private folder") << true << false << false << false;
}

void TestSiteAnswers::allWellNeedsTheMailProgramAndTheFolder()
{
    QFETCH(bool, mail);
    QFETCH(bool, folder);
    QFETCH(bool, replies);
    QFETCH(bool, allWell);
    VerifyReport report;
    report.outcome = VerifyOutcome::Checked;
    // The reason follows the flag, as in a real answer: empty for a usable folder, "mode"
    // otherwise.
    report.items = checklist(InstallStatus{"1.1", mail, folder, folder ? "" : "mode", "/p", "www-data", replies},
                             Language::English);
    QCOMPARE(report.allWell(), allWell);
    // A fix is given exactly when the answer is no, so a yes never comes with advice.
    for (const CheckItem &item : report.items)
        QCOMPARE(item.fix.empty(), item.yes);
}

// The served form as the script writes it, with a field of the author's, a choice of
// recipients and the trap in its hidden part; and the post a test message makes of it.
void TestSiteAnswers::aTestMessageGoesThroughTheServedForm()
{
    // The folder is a string literal from the build, joined to the file name at compile time.
    QFile file(QStringLiteral(VANTREL_PUBLISH_TEST_DIR "/served_form.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto controls = readFormControls(file.readAll().toStdString());
    // Also guards the indexes used below. Nine controls are read, while the post further down has
    // eight pairs.
    QCOMPARE(controls.size(), std::size_t(9));
    QCOMPARE(controls[0].value, std::string("sales@example.org"));
    // The & in this name tests the encoding: in the post it must become %26, or it would end the
    // pair early.
    QCOMPARE(controls[3].name, std::string("order&no"));
    QVERIFY(controls[3].required && !controls[4].required);
    QVERIFY(controls[6].trap && !controls[7].trap);

    const std::string form =
        testMessageForm(controls, "me@example.org", "http://127.0.0.1/f.cgi", "Vantrel marker", Language::English);
    // The pairs keep the order of the form. Spaces go out as %20, not as a plus sign. The address
    // and the marker passed in end up inside the message text, leeg_laten stays empty, and the
    // value of form_time is sent back with its & encoded as %26.
    QCOMPARE(form, std::string("to=sales%40example.org&name=Vantrel%20test&email=me%40example.org&order%26no=test&"
                               "bericht=TEST%3A%20Vantrel%20sent%20this%20message%20to%20see%20that%20the%20form%"
                               "20at%20http%3A%2F%2F127.0.0.1%2Ff.cgi%20works%2C%20mail%20included%20%28Vantrel%"
                               "20marker%29.&leeg_laten=&form_lang=en&form_time=1766100000.ab%26cd"));
}

QTEST_APPLESS_MAIN(TestSiteAnswers)
#include "test_site_answers.moc"
