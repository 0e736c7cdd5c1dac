// The author's script as a document of the main window: Open fills every field and marks
// nothing as changed, a Save of it writes the same bytes, refused values send the focus to
// their field and leave the files alone, and nothing typed goes without a question.
#include "generator/script_writer.h"
#include "generator/settings.h"
#include "ui/document_texts.h"
#include "ui/layout_tables.h"
#include "ui/main_window.h"
#include "ui/platform/file_chooser.h"
#include "ui/platform/message_box.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/tab_strip.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <variant>

using namespace vantrel;
using ui::Answer;
using ui::MainWindow;

namespace {

// The boxes of the defaults show the templates as loaded: no author types there.
bool authorCanType(const ui::layout::Control &row)
{
    // A control that shows no template slot counts as typed by the author, and so does one that
    // shows a slot other than the two defaults.
    const auto slot = row.facts.shows;
    return !slot || (*slot != TemplateSet::DefaultHeader && *slot != TemplateSet::DefaultFooter);
}

// Writes `values` into every field, box and check box of the window, as an author could type them.
void typeValues(MainWindow *w, const FormValues &values)
{
    // The loop follows the layout table instead of a list of names, so a control added to the
    // table with a value bound to it is typed into and checked without a change here.
    for (const auto &row : ui::layout::kMainWindow.controls) {
        QWidget *control = test::child(w, row.name);
        // The bound value is a pointer to a member of FormValues, and its type picks the control:
        // a bool goes to a check box, a string to a text control. A row bound to neither is passed
        // over.
        if (const auto *flag = std::get_if<bool FormValues::*>(&row.facts.value))
            qobject_cast<QCheckBox *>(control)->setChecked(values.*(*flag));
        else if (const auto *text = std::get_if<std::string FormValues::*>(&row.facts.value);
                 text && authorCanType(row)) {
            // A string may sit in a line edit or in a rich text box. The cast gives null for the
            // wrong kind, which sends the value to the other branch.
            if (auto *edit = qobject_cast<QLineEdit *>(control))
                edit->setText(QString::fromStdString(values.*(*text)));
            else
                qobject_cast<ui::RichTextBox *>(control)->setPlainText(QString::fromStdString(values.*(*text)));
        }
    }
}

// Every control bound to a value shows it: the name of each that does not.
QStringList fieldsNotShowing(MainWindow *w, const FormValues &values)
{
    // Names are gathered rather than a yes or no, so that a comparison with an empty list prints
    // which controls are wrong.
    QStringList wrong;
    for (const auto &row : ui::layout::kMainWindow.controls) {
        QWidget *control = test::child(w, row.name);
        // True until a comparison says otherwise: a row without a bound value, or a default box
        // left out by authorCanType, is not reported.
        bool shows = true;
        if (const auto *flag = std::get_if<bool FormValues::*>(&row.facts.value))
            shows = qobject_cast<QCheckBox *>(control)->isChecked() == values.*(*flag);
        else if (const auto *text = std::get_if<std::string FormValues::*>(&row.facts.value);
                 text && authorCanType(row)) {
            const QString expected = QString::fromStdString(values.*(*text));
            if (auto *edit = qobject_cast<QLineEdit *>(control))
                shows = edit->text() == expected;
            else
                shows = qobject_cast<ui::RichTextBox *>(control)->text() == expected;
        }
        if (!shows)
            wrong << QString::fromLatin1(row.name);
    }
    return wrong;
}

// What every bound control shows, by designer name.
QStringList shownValues(MainWindow *w)
{
    // The choice is made by the class of the widget and not by the binding, so the boxes of the
    // defaults are included too. Each entry starts with the control's name, as in "Text9 goed",
    // which makes a difference between two snapshots readable.
    QStringList shown;
    for (const auto &row : ui::layout::kMainWindow.controls) {
        QWidget *control = test::child(w, row.name);
        if (auto *check = qobject_cast<QCheckBox *>(control))
            shown << QStringLiteral("%1 %2").arg(QLatin1String(row.name)).arg(check->isChecked());
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            shown << QLatin1String(row.name) + u' ' + edit->text();
        else if (auto *box = qobject_cast<ui::RichTextBox *>(control))
            shown << QLatin1String(row.name) + u' ' + box->text();
    }
    return shown;
}

// A value each setting's check takes, drawn at random: quotes, dollars, at-signs, backslashes
// and letters beyond ASCII where text may hold them.
class RandomValues {
public:
    // The same seed draws the same values again, so a failing row can be repeated.
    explicit RandomValues(quint32 seed) : random_(seed) {}

    FormValues draw(const FormValues &start, const QString &title)
    {
        // Starting from a copy keeps the members that no setting draws at their starting value.
        FormValues v = start;
        for (const Setting &s : settingsTable()) {
            if (s.flag) {
                v.*s.flag = random_.bounded(2) == 1;
                continue;
            }
            // A setting without a text member has nothing to fill. The title is skipped because it
            // also names the file, so the caller decides it.
            if (!s.text || s.check == SettingCheck::Title)
                continue;
            v.*s.text = textFor(s);
        }
        // The two boxes move together in the window; the statements are the template's own.
        v.variableRecipient = v.reply;
        // The caller's title replaces whatever the starting values held, even when it is empty.
        v.title = title.toStdString();
        v.version = v.version.substr(0, 3);
        return v;
    }

private:
    // Picks one of the choices with equal chance; the list must not be empty. The result is a
    // std::string so that callers can join it to literals with +.
    std::string pick(std::initializer_list<const char *> choices)
    {
        return *(choices.begin() + random_.bounded(static_cast<int>(choices.size())));
    }
    std::string number() { return std::to_string(random_.bounded(1000)); }
    // Text without line breaks, of 1 to 24 characters before trimming. A draw of nothing but
    // spaces becomes "x", so the result is not empty.
    std::string oneLine()
    {
        // A QString is indexed by UTF-16 unit, and é, € and ü take one unit each, so at() picks
        // whole characters. Indexing UTF-8 bytes would cut them in half.
        static const QString kPool = QStringLiteral("abcXYZ 019'\"$@\\%&<>;#{}()é€ü-");
        QString out;
        // The length is drawn once, in the loop's initialiser. In the condition it would be drawn
        // anew at each turn and favour short texts.
        for (int i = 0, n = 1 + random_.bounded(24); i < n; ++i)
            out += kPool.at(random_.bounded(static_cast<int>(kPool.size())));
        return out.trimmed().isEmpty() ? std::string("x") : out.trimmed().toStdString();
    }
    // Each check gets values of the form it accepts, so that a Save refused in the round trip
    // points at the program and not at the draw.
    std::string textFor(const Setting &s)
    {
        switch (s.check) {
        case SettingCheck::WholeNumber:
            // Both ends can be drawn: bounded(n) gives 0 to n - 1, hence the + 1. With least 1 and
            // most 10 it is bounded(10), 0 to 9, and the result runs from 1 to 10. The 64-bit cast
            // leaves room for wide ranges.
            return std::to_string(s.least +
                                  static_cast<long long>(random_.bounded(static_cast<quint64>(s.most - s.least + 1))));
        // Perl reads @ in a double-quoted string as the start of an array unless a backslash
        // precedes it. The first address carries that backslash and the optional second one does
        // not, so both spellings go through the round trip.
        case SettingCheck::Recipients: return "site" + number() + "\\@example.com" + pick({"", ", verkoop@example.nl"});
        case SettingCheck::FieldName: return pick({"leeg", "niet_invullen", "website"}) + number();
        case SettingCheck::Origins:
            return pick({"", "https://www.example.nl", "http://localhost:8080 https://a.example"});
        case SettingCheck::ThanksPage: return pick({"", "/bedankt.html", "https://www.example.nl/dank?u=1"});
        case SettingCheck::LanguageCode: return pick({"nl", "en"});
        case SettingCheck::Folder: return pick({"", "/var/lib/vantrel-"}) + number();
        // The one kind of value here that spans lines: two paragraphs, with a line break at the
        // end that must survive as well.
        case SettingCheck::AnyText: return "<p>" + oneLine() + "</p>\n<p>" + oneLine() + "</p>\n";
        case SettingCheck::OneLine:
        // Title does not get this far, as draw() passes over it. OneLine goes on to the return
        // below, which sets the interpreter line apart.
        case SettingCheck::Title: break;
        }
        // The interpreter line stays one that starts the script.
        return s.form == SettingForm::InterpreterLine ? "#!/usr/bin/perl" + pick({"", " -w"}) : oneLine();
    }

    // Each draw moves the generator on, so a setting added to the table or moved in it changes the
    // values drawn after it for the same seed.
    QRandomGenerator random_;
};

// Every file under a folder with its bytes: what a refused Save must leave as it was.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    // A map compares by path and bytes, whatever order the folder is walked in. A file added,
    // removed or changed makes two snapshots differ.
    QMap<QString, QByteArray> files;
    // Hidden files and subfolders count too, so a temporary file left behind by a refused Save
    // would show.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that cannot be opened is still listed, with "?" for its bytes, so its presence is
        // not lost from the comparison.
        files.insert(it.filePath(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return files;
}

QByteArray bytesOf(const QString &path)
{
    // A missing file and an empty one both give an empty array. A test that needs the file to be
    // there has to check for that itself.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program as the tests run it, with the questions answered as the test says.
struct Program : test::TestProgram {
    // The sink is shared by the whole process, so while two programs live the later one receives
    // the questions. The sink before it is kept and put back by the destructor; locals are
    // destroyed in reverse order, which unwinds nested programs correctly.
    Program()
    {
        // The lambda holds this, so a Program has to stay where it was made. It reads answer when
        // the question comes, which lets a test change it between steps.
        previous = ui::setQuestionSink([this](QWidget *, const QString &text, const std::vector<ui::Choice> &) {
            questions << text;
            return answer;
        });
    }
    ~Program() { ui::setQuestionSink(std::move(previous)); }

    // The window is not shown here; a test that depends on focus calls show() itself. English is
    // written onto the window after it is made, fields included, and not set on the registry.
    MainWindow *main(bool english = false)
    {
        auto *w = registry.touch<MainWindow>();
        if (english)
            w->writeEnglishCaptions();
        return w;
    }
    void save(MainWindow *w) { test::child<QPushButton>(w, "Command2")->click(); }
    // Gives the path in the program's own folder without looking whether the file exists, so it
    // also serves to check that nothing was written.
    QString script(const QString &title) const { return folder.path(title + QStringLiteral(".cgi")); }

    QStringList questions;
    // With Cancel as the start, a question nobody expected is declined, so the action it belongs
    // to does not go through unnoticed.
    Answer answer = Answer::Cancel;
    ui::QuestionSink previous;
};

// The wording comes from the program's own table, so what is compared is the choice of text, its
// language and the path joined straight onto it.
QString savedMessage(const QString &path, Language language = Language::Dutch)
{
    return QString::fromUtf8(messages::text(messages::Id::SavedAs, language)) + QDir::toNativeSeparators(path);
}

} // namespace

// The tests make their own programs, each with its own folder. What they share is config_, so the
// recent scripts of one test are still listed in the next.
class TestOpenSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void openedAndSavedAgainIsTheSameScript_data();
    void openedAndSavedAgainIsTheSameScript();
    void aScriptThatCannotBeReadChangesNothing_data();
    void aScriptThatCannotBeReadChangesNothing();
    void refusedValuesKeepTheFilesAndTakeTheFocus_data();
    void refusedValuesKeepTheFilesAndTakeTheFocus();
    void closingWithChangesAsksFirst_data();
    void closingWithChangesAsksFirst();
    void savingOverAnotherFileAsksFirst_data();
    void savingOverAnotherFileAsksFirst();
    void openAndTheRecentScriptsOnTheMenu();
    void englishFieldsShowTheEnglishDefaults();

private:
    // The program's own settings (the recent scripts) go here, never into the user's.
    QTemporaryDir config_;
};

void TestOpenSave::initTestCase()
{
    QVERIFY(config_.isValid());
    // Qt Test runs initTestCase before the other slots, so the variable is in place before a
    // window reads its settings. Qt looks at XDG_CONFIG_HOME for the configuration folder on Linux
    // and similar systems.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
}

void TestOpenSave::openedAndSavedAgainIsTheSameScript_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("english");
    // Seed 0 stands for no random values at all: the script is saved from the window as it opens,
    // with a title added.
    QTest::newRow("the defaults") << 0 << false;
    for (int seed = 1; seed <= 4; ++seed)
        QTest::addRow("random values, series %d", seed) << seed << false;
    QTest::newRow("random values, in English") << 5 << true;
}

void TestOpenSave::openedAndSavedAgainIsTheSameScript()
{
    QFETCH(int, seed);
    QFETCH(bool, english);
    // Written by one program, opened by another from its own folder, as after a restart.
    Program writer;
    MainWindow *w = writer.main(english);
    const Language language = english ? Language::English : Language::Dutch;
    // The empty TemplateSet supplies no template text, which is why the branch for seed 0 below
    // reads the header and footer from the window.
    FormValues typed = valuesAfterLoad(TemplateSet{}, language);
    if (seed != 0)
        typed = RandomValues(static_cast<quint32>(seed)).draw(typed, QString());
    // The title holds a space, so seed 3 gives the file "ronde 3.cgi" and a path with a space goes
    // through both Save and Open.
    typed.title = "ronde " + std::to_string(seed);
    if (seed == 0) {
        // The defaults as the window holds them, the header and footer included.
        test::child<QLineEdit>(w, "Text9")->setText(QString::fromStdString(typed.title));
        typed.editedHeader = test::child<ui::RichTextBox>(w, "RichTextBox1")->text().toStdString();
        typed.editedFooter = test::child<ui::RichTextBox>(w, "RichTextBox2")->text().toStdString();
    } else {
        typeValues(w, typed);
    }
    const QString path = writer.script(QString::fromStdString(typed.title));
    writer.save(w);
    QCOMPARE(writer.log.messages, QStringList{savedMessage(path, language)});
    const QByteArray written = bytesOf(path);
    // bytesOf gives an empty array for a missing file, and two empty arrays would make the
    // comparison at the end pass.
    QVERIFY(!written.isEmpty());

    Program reader;
    MainWindow *opened = reader.main(english);
    QVERIFY(opened->openScript(path));
    QCOMPARE(reader.log.messages, QStringList());
    // A reply text the script does not hold comes back as its default.
    FormValues expected = typed;
    // With the reply switched off, a subject drawn as "abc" is not in the script. The opened
    // window then shows the default subject, so that is what is expected.
    if (!typed.reply) {
        const FormValues defaults = valuesAfterLoad(TemplateSet{}, language);
        expected.replySubject = defaults.replySubject;
        expected.replyMessage = defaults.replyMessage;
    }
    QCOMPARE(fieldsNotShowing(opened, expected), QStringList());
    // Open fills the fields through the same controls the author types in, and that filling must
    // not count as an edit.
    QVERIFY(!opened->hasUnsavedChanges());
    QCOMPARE(opened->currentScript(), QFileInfo(path).absoluteFilePath());

    // Saved again unchanged: the same file, the same bytes, and no question about replacing it.
    reader.save(opened);
    // The reader answers Cancel, so a question here would also have stopped the Save.
    QCOMPARE(reader.questions, QStringList());
    QCOMPARE(reader.log.messages, QStringList{savedMessage(path, language)});
    QCOMPARE(bytesOf(path), written);
    // The Save follows the script that was opened, in the writer's folder. A file of that title in
    // the reader's own folder would mean it went to the wrong place.
    QVERIFY(!QFile::exists(reader.script(QString::fromStdString(typed.title))));
}

void TestOpenSave::aScriptThatCannotBeReadChangesNothing_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("line"); // the line the message names; 0: whatever line
    // An empty "from" replaces the whole file with "to".
    QTest::newRow("not a script of ours") << QByteArray() << QByteArray("Vul de velden in.\n") << 0;
    // A line of -1 asks the test to work out the number from where the text is found, so the row
    // holds when the template gains or loses lines.
    QTest::newRow("a number edited into words")
        << QByteArray("my $MAILS_PER_HOUR = 100;") << QByteArray("my $MAILS_PER_HOUR = honderd;") << -1;
    // The line break in the searched text makes it match only where the word ends its line.
    QTest::newRow("a here-document without its end")
        << QByteArray("VANTREL_SUBJECT\n") << QByteArray("VANTREL_SUBJECT_WEG\n") << 0;
}

void TestOpenSave::aScriptThatCannotBeReadChangesNothing()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, line);
    Program program;
    MainWindow *w = program.main();
    test::child<QLineEdit>(w, "Text9")->setText(QStringLiteral("goed"));
    program.save(w);
    const QString good = program.script(QStringLiteral("goed"));

    // The file as an editor left it: the whole of it replaced, or one text in it.
    QByteArray bytes = bytesOf(good);
    // The position is taken before the replacement, and the line number below needs it too. A text
    // to be replaced must occur in the saved script.
    const qsizetype at = bytes.indexOf(from);
    if (from.isEmpty())
        bytes = to;
    else
        bytes.replace(at, from.size(), to);
    if (line < 0)
        line = static_cast<int>(bytes.left(at).count('\n')) + 1;
    program.folder.write(QStringLiteral("kapot.cgi"), bytes);

    // Edits of the author's own stay, and so does the script they belong to.
    test::child<QLineEdit>(w, "Text3")->setText(QStringLiteral("nog niet opgeslagen"));
    // The snapshot comes after the unsaved edit, so the comparison below covers that edit as well.
    const QStringList before = shownValues(w);
    // The edit makes Open ask about unsaved changes first. Discard lets it go on to the broken
    // file, where the failure under test lies.
    program.answer = Answer::Discard;
    // The Save of the good script left its own message, which would spoil the count of one.
    program.log.messages.clear();
    QVERIFY(!w->openScript(program.folder.path(QStringLiteral("kapot.cgi"))));
    QCOMPARE(program.log.messages.size(), 1);
    const QString message = program.log.messages.first();
    QVERIFY2(message.startsWith(ui::document_texts::kCannotOpen.in(Language::Dutch)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("kapot.cgi")), qPrintable(message));
    if (line > 0)
        QVERIFY2(message.contains(QString::number(line)), qPrintable(message));
    QCOMPARE(shownValues(w), before);
    QCOMPARE(test::child<QLineEdit>(w, "Text3")->text(), QStringLiteral("nog niet opgeslagen"));
    // The failed Open must not take over the path either, or the next Save would land on the
    // broken file.
    QCOMPARE(w->currentScript(), QFileInfo(good).absoluteFilePath());
    QVERIFY(w->hasUnsavedChanges());
}

void TestOpenSave::refusedValuesKeepTheFilesAndTakeTheFocus_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("named"); // how the message starts: the field's name
    QTest::newRow("no title") << "Text9"
                              << "" << false << "Titel";
    QTest::newRow("a title with a path") << "Text9"
                                         << "map/script" << false << "Titel";
    QTest::newRow("a title going up") << "Text9"
                                      << "..boven" << false << "Titel";
    // The template file is mailer.cgi. The capitals show that the name is compared without regard
    // to case, as some file systems do.
    QTest::newRow("the template's own name") << "Text9"
                                             << "MAILER" << false << "Titel";
    // Windows reserves this name whatever the case or extension, so nul.cgi would not be an
    // ordinary file there. The title is refused on the other platforms too.
    QTest::newRow("a device of Windows") << "Text9"
                                         << "nul" << false << "Titel";
    QTest::newRow("a recipient without @") << "Text1"
                                           << "me at my site" << false << "Ontvanger";
    QTest::newRow("in English: a recipient without @") << "Text1"
                                                       << "me at my site" << true << "Recipient";
    QTest::newRow("mails an hour in words") << "Text17"
                                            << "veel" << false << "Mails per uur";
    // The value is made of digits alone and does not fit in 32 bits, so it must be refused as out
    // of range and not wrapped into a smaller number.
    QTest::newRow("a spool beyond its range") << "Text18"
                                              << "99999999999" << false << "Wachtrij in bytes";
    QTest::newRow("no read time") << "Text19"
                                  << "0" << false << "Wachttijd in seconden";
    // An origin is a scheme, a host and perhaps a port; a browser sends no path with it.
    QTest::newRow("an origin with a path") << "Text14"
                                           << "https://www.example.nl/pagina" << false << "Toegestane herkomsten";
    // It starts with a slash like a page of the site itself, but a browser reads two slashes as
    // the start of another host.
    QTest::newRow("in English: a thanks page on another host") << "Text15"
                                                               << "//elders.example" << true << "Thanks page";
    QTest::newRow("a trap field of two words") << "Text20"
                                               << "twee woorden" << false << "Lokveld";
    QTest::newRow("a visitors' language of neither") << "Text13"
                                                     << "de" << false << "Taal voor bezoekers";
    QTest::newRow("a private folder with a quote") << "Text16"
                                                   << "/tmp/it's" << false << "Eigen map";
}

void TestOpenSave::refusedValuesKeepTheFilesAndTakeTheFocus()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, english);
    QFETCH(QString, named);
    Program program;
    // A script of that title lies there already, so that a Save that went ahead would show.
    program.folder.write(QStringLiteral("goed.cgi"), "#!/usr/bin/perl\n# eerder opgeslagen\n");
    const auto before = filesIn(program.folder.path());
    MainWindow *w = program.main(english);
    w->show();
    // QApplication::focusWidget() gives null while no window of the program is active, so the
    // focus check below needs this wait.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The title is a good one first, pointing at the file already there. Rows that test another
    // field then have one thing wrong, and rows for Text9 replace it on the next line.
    test::child<QLineEdit>(w, "Text9")->setText(QStringLiteral("goed"));
    test::child<QLineEdit>(w, field.toLatin1().constData())->setText(typed);
    // Another tab may be in front when the Save is refused, so the window has to bring the field's
    // own tab back.
    test::mainTabStrip(w)->setCurrentTab(2);
    // Had the Save come as far as the question, this answer would let it replace the file, and the
    // comparison of the folder would show it.
    program.answer = Answer::Overwrite;

    program.save(w);
    QCOMPARE(program.log.messages.size(), 1);
    QVERIFY2(program.log.messages.first().startsWith(named), qPrintable(program.log.messages.first()));
    // The values are checked before the author is asked about replacing a file.
    QCOMPARE(program.questions, QStringList());
    QCOMPARE(filesIn(program.folder.path()), before);
    // The author sees the field, its tab in view, and can type over what was refused.
    QCOMPARE(QApplication::focusWidget(), test::child(w, field.toLatin1().constData()));
    QCOMPARE(test::mainTabStrip(w)->currentTab(), ui::layout::kMainWindow.control(field.toStdString()).tab);
    QCOMPARE(test::child<QLineEdit>(w, field.toLatin1().constData())->selectedText(), typed);
}

void TestOpenSave::closingWithChangesAsksFirst_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("throughExit");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    // The answers travel as int, which a test column takes without registering the enum, and are
    // turned back into Answer in the test.
    const int save = int(Answer::Save), discard = int(Answer::Discard), cancel = int(Answer::Cancel);
    QTest::newRow("nothing changed: no question") << false << "" << cancel << false << true << false;
    QTest::newRow("changed, Cancel") << true << "wijziging" << cancel << false << false << false;
    QTest::newRow("changed, Discard") << true << "wijziging" << discard << false << true << false;
    QTest::newRow("changed, Save") << true << "wijziging" << save << false << true << true;
    // Save is the answer, but the empty title is refused. The window must then stay open, or the
    // edit would be lost.
    QTest::newRow("changed, Save refused") << true << "" << save << false << false << false;
    QTest::newRow("Exit, changed, Cancel") << true << "wijziging" << cancel << true << false << false;
    QTest::newRow("Exit, changed, Save") << true << "wijziging" << save << true << true << true;
}

void TestOpenSave::closingWithChangesAsksFirst()
{
    QFETCH(bool, changed);
    QFETCH(QString, title);
    QFETCH(int, answer);
    QFETCH(bool, throughExit);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    Program program;
    program.answer = Answer(answer);
    MainWindow *w = program.registry.show<MainWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    test::child<QLineEdit>(w, "Text9")->setText(title);
    if (changed)
        test::child<QLineEdit>(w, "Text4")->setText(QStringLiteral("Bedankt, we lezen het!"));

    if (throughExit)
        w->findChild<QAction *>(QStringLiteral("miExit"))->trigger();
    else
        w->close();
    // A closed window is deleted through a deferred event, which processing events in a test does
    // not reliably deliver. Sending it here lets the registry's answer below be final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Typing a title is a change as well. Setting an empty text in the empty title field is not,
    // so the first row expects no question.
    const bool asked = changed || !title.isEmpty();
    QCOMPARE(program.questions.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(program.questions.first(), ui::document_texts::kUnsaved.in(Language::Dutch));
    QCOMPARE(program.registry.find<MainWindow>() == nullptr, closes);
    QCOMPARE(QFile::exists(program.script(title)), written);
}

void TestOpenSave::savingOverAnotherFileAsksFirst_data()
{
    QTest::addColumn<bool>("opened"); // the file there is the script the fields came from
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("another file, Cancel") << false << int(Answer::Cancel) << true << false;
    QTest::newRow("another file, Replace") << false << int(Answer::Overwrite) << true << true;
    // Cancel is the answer on purpose: if the question came after all, the file would stay as it
    // was and the row would fail twice.
    QTest::newRow("the script just opened") << true << int(Answer::Cancel) << false << true;
}

void TestOpenSave::savingOverAnotherFileAsksFirst()
{
    QFETCH(bool, opened);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);
    Program program;
    program.answer = Answer(answer);
    MainWindow *w = program.main();
    const QString path = program.script(QStringLiteral("formulier"));
    // The file there: a script saved earlier, opened now or not.
    test::child<QLineEdit>(w, "Text9")->setText(QStringLiteral("formulier"));
    program.save(w);
    const QByteArray earlier = bytesOf(path);
    // Nothing is unsaved after the Save, so the window closes without a question.
    program.registry.find<MainWindow>()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A new window does not know the file as its own script. The window that saved it would
    // replace it without asking.
    w = program.main();
    if (opened)
        QVERIFY(w->openScript(path));
    else
        test::child<QLineEdit>(w, "Text9")->setText(QStringLiteral("formulier"));
    // The new subject makes the bytes differ from the earlier ones; without it a replaced file
    // would look like one left alone.
    test::child<QLineEdit>(w, "Text3")->setText(QStringLiteral("Nieuw onderwerp"));
    program.questions.clear();
    program.log.messages.clear();

    program.save(w);
    QCOMPARE(program.questions.size(), asked ? 1 : 0);
    if (asked)
        QVERIFY(program.questions.first().startsWith(ui::document_texts::kOverwrite.in(Language::Dutch)));
    QCOMPARE(bytesOf(path) != earlier, replaced);
    QCOMPARE(program.log.messages, replaced ? QStringList{savedMessage(path)} : QStringList());
    // Once saved there, it is the author's script: the next Save asks nothing.
    if (replaced) {
        program.save(w);
        // The questions are not cleared in between, so an unchanged count means that the second
        // Save asked nothing.
        QCOMPARE(program.questions.size(), asked ? 1 : 0);
    }
}

void TestOpenSave::openAndTheRecentScriptsOnTheMenu()
{
    // The script stays where it was saved from: copied out before its program folder goes.
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("recent.cgi"));
    {
        Program writer;
        MainWindow *w = writer.main();
        test::child<QLineEdit>(w, "Text9")->setText(QStringLiteral("recent"));
        test::child<QLineEdit>(w, "Text3")->setText(QStringLiteral("Van de vorige keer"));
        writer.save(w);
        QVERIFY(QFile::copy(writer.script(QStringLiteral("recent")), path));
    }
    // Open on the menu asks for the file in the program folder; a cancelled choice opens
    // nothing, a chosen one opens it, and the next run lists it first.
    {
        Program first;
        MainWindow *w = first.main();
        QStringList asked;
        QString chosen;
        // The chooser gives back what chosen holds at the moment of the call: nothing at the first
        // trigger, which is a cancelled choice, and the path at the second.
        const auto previous = ui::setFileChooser([&](QWidget *, const QString &title, const QString &folder) {
            asked << title + u' ' + folder;
            return chosen;
        });
        QAction *open = w->findChild<QAction *>(QStringLiteral("miOpen"));
        open->trigger();
        QCOMPARE(w->currentScript(), QString());
        chosen = path;
        open->trigger();
        ui::setFileChooser(previous);
        const QString expected = QStringLiteral("Script openen ") + first.folder.path();
        // Both calls name the program folder, so the cancelled choice did not change where the
        // search starts.
        QCOMPARE(asked, (QStringList{expected, expected}));
        QCOMPARE(w->currentScript(), QFileInfo(path).absoluteFilePath());
    }
    // A new program in the same process stands for the next run. The path reaches it through the
    // settings under config_, as the earlier program is gone.
    Program next;
    MainWindow *w = next.main();
    auto *recent = w->findChild<QMenu *>(QStringLiteral("miRecent"));
    QVERIFY(recent);
    // The menu is not really opened here, so the signal that has its list of recent scripts filled
    // is sent by hand, before the list is read.
    emit w->findChild<QMenu *>(QStringLiteral("miCGI_01"))->aboutToShow();
    QVERIFY(!recent->actions().isEmpty());
    // The first entry is the one checked, because scripts opened by earlier tests may follow it in
    // the shared settings.
    QAction *item = recent->actions().first();
    QCOMPARE(item->text(), QFileInfo(path).absoluteFilePath());
    item->trigger();
    QCOMPARE(next.log.messages, QStringList());
    QCOMPARE(test::child<QLineEdit>(w, "Text3")->text(), QStringLiteral("Van de vorige keer"));
    QCOMPARE(w->currentScript(), QFileInfo(path).absoluteFilePath());
}

void TestOpenSave::englishFieldsShowTheEnglishDefaults()
{
    Program dutch;
    MainWindow *nl = dutch.main();
    Program english;
    MainWindow *en = english.main(true);
    // Spelled out: what an English author and the visitors read.
    const std::pair<const char *, const char *> fields[] = {
        {"Text3", "Message from the web site's form"}, {"Text4", "Your e-mail has been sent!"}, {"Text13", "en"}};
    for (const auto &[name, text] : fields)
        QCOMPARE(test::child<QLineEdit>(en, name)->text(), QString::fromUtf8(text));
    const QString header = test::child<ui::RichTextBox>(en, "RichTextBox1")->text();
    QVERIFY(header.contains(QStringLiteral("<html lang=\"en\">")) &&
            header.contains(QStringLiteral("<title>Form</title>")));
    // The defaults still hold the template as loaded, which the Save searches for.
    QCOMPARE(test::child<ui::RichTextBox>(en, "RichTextBox3")->text(),
             test::child<ui::RichTextBox>(nl, "RichTextBox3")->text());
    // Writing the English defaults into the fields is not an edit, so closing such a window would
    // not ask about changes.
    QVERIFY(!en->hasUnsavedChanges());
    // Dutch as designed.
    QCOMPARE(test::child<QLineEdit>(nl, "Text4")->text(), QStringLiteral("Uw e-mail is verstuurd!"));
    QCOMPARE(test::child<QLineEdit>(nl, "Text13")->text(), QStringLiteral("nl"));
    QVERIFY(test::child<ui::RichTextBox>(nl, "RichTextBox1")->text().contains(QStringLiteral("<html lang=\"nl\">")));
    // Every field the table gives an English default shows it.
    QCOMPARE(fieldsNotShowing(en,
                              [&] {
                                  // The header and footer are taken from the window itself, since
                                  // the empty TemplateSet has no text for them. Those two
                                  // therefore match by construction, and the header has its own
                                  // checks above; the other fields are compared with the table.
                                  FormValues v = valuesAfterLoad(TemplateSet{}, Language::English);
                                  v.editedHeader = header.toStdString();
                                  v.editedFooter =
                                      test::child<ui::RichTextBox>(en, "RichTextBox2")->text().toStdString();
                                  return v;
                              }()),
             QStringList());
}

QTEST_MAIN(TestOpenSave)
#include "test_open_save.moc"
