// The settings table against the script's settings block (settings.pl) and the help text's
// list of hand-kept settings: a setting in one of them alone fails. The script's --settings is
// held against the table by generator.generated_input, which runs perl.
#include "generator/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <set>

using namespace vantrel;

namespace {

QString readSource(const char *path)
{
    QFile f(QStringLiteral(VANTREL_SOURCE_DIR) + "/" + path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// How the row's line stands in settings.pl with its default (Dutch) value.
QString keptLine(const Setting &s)
{
    const QString value = QString::fromUtf8(s.defaults.dutch);
    return QString("my %1 = %2;").arg(s.perlVariable, s.kind == SettingKind::Number ? value : "'" + value + "'");
}

} // namespace

class TestSettingsTable : public QObject {
    Q_OBJECT
private slots:
    void keysAreUnique();
    void settingsBlockHoldsEveryRowAndNoOther();
    void helpTextListsEveryHandKeptSetting();
};

void TestSettingsTable::keysAreUnique()
{
    std::set<std::string> keys, variables;
    for (const auto &s : settingsTable()) {
        QVERIFY2(keys.insert(s.key).second, s.key);
        QVERIFY2(!*s.perlVariable || variables.insert(s.perlVariable).second, s.perlVariable);
        QVERIFY2(settingByKey(s.key) == &s, s.key);
    }
}

void TestSettingsTable::settingsBlockHoldsEveryRowAndNoOther()
{
    const QString script = readSource("data/mailer/start/settings.pl");
    const qsizetype start = script.indexOf("\n# --- Settings ");
    const qsizetype kept = script.indexOf("\n# --- Settings kept by hand");
    QVERIFY(start > 0 && kept > start);
    const QString block = script.mid(start);

    std::set<QString> declared;
    for (const auto &m :
         QRegularExpression(R"(^(?:chomp\()?my (\$\w+) = )", QRegularExpression::MultilineOption).globalMatch(block))
        declared.insert(m.captured(1));
    std::set<QString> inTable;
    for (const auto &s : settingsTable()) {
        if (!*s.perlVariable)
            continue;
        inTable.insert(QString::fromLatin1(s.perlVariable));
        const QString variable = QString::fromLatin1(s.perlVariable);
        QString line;
        switch (s.form) {
        case SettingForm::HereDocument:
            line = QString("chomp(my %1 = <<'%2');\n%3\n%2\n").arg(variable, s.terminator, s.searchText);
            break;
        case SettingForm::PageHereDocument:
            line = QString("chomp(my %1 = <<'%2');\n").arg(variable, s.terminator);
            QVERIFY2(block.contains("\n" + QString::fromLatin1(s.terminator) + "\n"), s.terminator);
            break;
        case SettingForm::QuotedFlag: line = QString("my %1 = '%2';\n").arg(variable, s.searchText); break;
        case SettingForm::RecipientStatement: line = QString::fromUtf8(designed::kVar) + "\n"; break;
        case SettingForm::Literal: line = keptLine(s) + "\n"; break;
        case SettingForm::InterpreterLine:
        case SettingForm::NotInScript: break;
        }
        const qsizetype at = script.indexOf("\n" + line);
        QVERIFY2(at >= start, qPrintable(s.key + QString(": settings.pl holds no ") + line));
        // The program's own above the hand-kept ones, those below.
        QVERIFY2((s.place == SettingPlace::KeptByHand) == (at > kept), s.key);
    }
    QCOMPARE(declared, inTable);
}

void TestSettingsTable::helpTextListsEveryHandKeptSetting()
{
    const QString help = readSource("data/readme.txt");
    QVERIFY(!help.isEmpty());
    // Once in the English part and once in the Dutch one, as the script holds them.
    std::map<QString, int> listed;
    for (const auto &m :
         QRegularExpression(R"(^my \$\w+ = .*;$)", QRegularExpression::MultilineOption).globalMatch(help))
        ++listed[m.captured(0)];
    std::map<QString, int> expected;
    for (const auto &s : settingsTable())
        if (s.place == SettingPlace::KeptByHand)
            expected[keptLine(s)] = 2;
    QCOMPARE(listed, expected);
}

QTEST_APPLESS_MAIN(TestSettingsTable)
#include "test_settings_table.moc"
