// Every message of the windows through the message box seam, in the language the author chose.
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/platform/window_registry.h"
#include "window_test_support.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace vantrel;
using vantrel::test::child;

namespace {

// Brings a message about in a program of its own, and gives the path or folder it names.
using Provoke = std::function<QString(test::TestProgram &)>;

// The path is worked out from the title alone, whether or not the file was written, so the same
// helper serves the rows where the Save succeeds and those where it fails. With the title "form"
// it ends in form.cgi, with the separators of the platform, as the message shows it.
QString save(test::TestProgram &program, const QString &title)
{
    auto *main = program.registry.show<ui::MainWindow>();
    child<QLineEdit>(main, "Text9")->setText(title);
    QTest::mouseClick(child(main, "Command2"), Qt::LeftButton);
    return QDir::toNativeSeparators(program.folder.path(title + ".cgi"));
}

} // namespace

// A test column needs its type known to QMetaType. The macro specialises a Qt template, so it has
// to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Provoke)

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void eachMessageInTheChosenLanguage_data();
    void eachMessageInTheChosenLanguage();
};

void TestMessages::eachMessageInTheChosenLanguage_data()
{
    QTest::addColumn<Provoke>("provoke");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("expected"); // %1: what the message names

    const Provoke saved = [](test::TestProgram &p) { return save(p, QStringLiteral("form")); };
    // A folder named form.cgi takes the place of the script before the Save, so the file cannot be
    // put there and the failure message follows.
    const Provoke inTheWay = [](test::TestProgram &p) {
        QDir(p.folder.path()).mkdir(QStringLiteral("form.cgi"));
        return save(p, QStringLiteral("form"));
    };
    // The template goes before the window is shown. The message names no path, hence the empty
    // string.
    const Provoke noTemplate = [](test::TestProgram &p) {
        p.folder.remove(QStringLiteral("mailer.cgi"));
        p.registry.show<ui::MainWindow>();
        return QString();
    };
    const Provoke noHelp = [](test::TestProgram &p) {
        p.folder.remove(QStringLiteral("readme.txt"));
        p.registry.show<ui::HelpWindow>();
        return QString();
    };
    const Provoke noPrinter = [](test::TestProgram &p) {
        QTest::mouseClick(child(p.registry.show<ui::HelpWindow>(), "Command2"), Qt::LeftButton);
        return QString();
    };

    QTest::newRow("saved, Dutch") << saved << false << "Bestand opgeslagen als:%1";
    QTest::newRow("saved, English") << saved << true << "File saved as:%1";
    QTest::newRow("failed, Dutch") << inTheWay << false
                                   << "Er is een fout opgetreden\n\n%1 kan niet vervangen worden: het is een map, "
                                      "alleen-lezen of in gebruik. Kies een andere titel of sluit het bestand.";
    QTest::newRow("failed, English") << inTheWay << true
                                     << "An error occurred\n\n%1 cannot be replaced: it is a folder, read-only or in "
                                        "use. Choose another title, or close the file.";
    QTest::newRow("template missing, Dutch") << noTemplate << false << "Hoofdbestand niet gevonden!";
    QTest::newRow("template missing, English") << noTemplate << true << "Template file not found!";
    QTest::newRow("help missing, Dutch") << noHelp << false << "Help database niet gevonden";
    QTest::newRow("help missing, English") << noHelp << true << "Help file not found";
    QTest::newRow("no printer, Dutch") << noPrinter << false << "Printer niet gevonden";
    QTest::newRow("no printer, English") << noPrinter << true << "Printer not found";
}

void TestMessages::eachMessageInTheChosenLanguage()
{
    QFETCH(Provoke, provoke);
    QFETCH(bool, english);
    QFETCH(QString, expected);
    // A program for each row, so that a file removed or a folder made by one row does not reach
    // the next.
    test::TestProgram program;
    // What the English switch leaves for the windows made after it.
    if (english)
        program.registry.setLanguage(Language::English);
    // This has to run before the comparison, since the path that fills %1 is known only once the
    // program has its folder.
    const QString named = provoke(program);
    // The list holds one text, so a second message fails the row as much as a wrong one. arg() is
    // left out for texts without %1, because Qt warns about an argument that has no place.
    QCOMPARE(program.log.messages, QStringList{expected.contains(u"%1") ? expected.arg(named) : expected});
}

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
