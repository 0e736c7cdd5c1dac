// Random field sets, awkward ones on purpose, each saved through the real Save into the
// shipped template, checked with `perl -c` and read back from the script itself with
// `perl form.cgi --settings`. A value comes back exactly as typed, or Save wrote nothing.
// Each saved script is then opened as the program opens it and saved again: the same values,
// the same bytes.
//   VANTREL_SEED=N picks another series; VANTREL_TEMPLATE_DIR another template folder.
#include "generator/messages.h"
#include "generator/script_reader.h"
#include "generator/script_writer.h"
#include "generator/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace vantrel;

namespace {

constexpr int kCases = 300;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        QFAIL(qPrintable("cannot write " + path));
}

QString templateFolder()
{
    const QString override = qEnvironmentVariable("VANTREL_TEMPLATE_DIR");
    return override.isEmpty() ? QStringLiteral(VANTREL_TEST_DATA_DIR) : override;
}

// The here-document terminators of the template, and which one closes the document that
// holds a given placeholder.
struct Terminators {
    QByteArray tmpl;
    QList<QByteArray> all;

    explicit Terminators(QByteArray t) : tmpl(std::move(t))
    {
        for (const auto &m : QRegularExpression("<<'(\\w+)'").globalMatch(QString::fromLatin1(tmpl)))
            all << m.captured(1).toLatin1();
    }
    QByteArray of(const QByteArray &placeholder) const
    {
        const auto at = tmpl.indexOf(placeholder);
        const auto opener = tmpl.lastIndexOf("<<'", at);
        if (at < 0 || opener < 0)
            return {};
        return tmpl.mid(opener + 3, tmpl.indexOf('\'', opener + 3) - opener - 3);
    }
};

class Generator {
public:
    Generator(quint32 seed, const Terminators &terms) : rng_(seed), terms_(terms) {}

    int below(int n) { return static_cast<int>(rng_.bounded(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T> const T &pick(const QList<T> &from) { return from[below(static_cast<int>(from.size()))]; }

    // One piece of typed text: plain words, quoting characters, non-ASCII letters, the
    // template's own placeholders and terminators.
    QByteArray atom()
    {
        static const QList<QByteArray> awkward = {"'",
                                                  "\"",
                                                  "$",
                                                  "@",
                                                  "\\",
                                                  "\\@",
                                                  "$x",
                                                  "@ARGV",
                                                  "${\\ `id`}",
                                                  "%s",
                                                  "#",
                                                  ";",
                                                  "`",
                                                  "{",
                                                  "}",
                                                  "\t",
                                                  " ",
                                                  "  ",
                                                  "<<'X'",
                                                  "__END__",
                                                  "\xc3\xa9",
                                                  "\xe2\x82\xac",
                                                  "\xc3\xab",
                                                  "\xc2\xa0",
                                                  "Form Results",
                                                  "a090",
                                                  "b090",
                                                  "c090",
                                                  "12.0",
                                                  "webmaster\\@example.com",
                                                  "'email','name'",
                                                  "#!/usr/bin/perl",
                                                  "/usr/sbin/sendmail"};
        static const QList<QByteArray> words = {"Bedankt", "info", "site.test", "Re:",   "vraag", "email",
                                                "naam",    "<b>",  "</b>",      "&amp;", "x",     "1.0"};
        // Characters that Windows-1252 has no place for, rarely, or few sets would be saved.
        static const QList<QByteArray> wide = {"\xe6\xbc\xa2", "\xf0\x9f\x98\x80", "\xef\xbb\xbf"};
        const int kind = below(100);
        if (kind < 40)
            return pick(words);
        if (kind < 90)
            return pick(awkward);
        if (kind < 98)
            return pick(terms_.all);
        return pick(wide);
    }

    QByteArray line(int maxAtoms)
    {
        QByteArray out;
        for (int n = below(maxAtoms + 1); n > 0; --n)
            out += atom();
        return out;
    }

    // A single-line field: sometimes a terminator whole, or empty.
    QByteArray field(int maxAtoms = 6) { return chance(5) ? pick(terms_.all) : line(maxAtoms); }

    // A header or footer: several lines, some of them awkward.
    QByteArray page(const QByteArray &designed)
    {
        if (chance(15))
            return chance(50) ? designed : QByteArray();
        QByteArray out;
        for (int n = 1 + below(6); n > 0; --n) {
            QByteArray l;
            if (chance(12)) {
                l = pick(terms_.all);
                if (chance(20))
                    l.prepend(' ');
                if (chance(10))
                    l += '\r';
            } else {
                l = line(5);
                if (chance(8) && !l.isEmpty())
                    l.insert(below(static_cast<int>(l.size())), '\r'); // a CR inside a line stays
            }
            out += l;
            if (n > 1 || chance(70))
                out += chance(2) ? "\r\n" : "\n";
        }
        return out;
    }

private:
    QRandomGenerator rng_;
    const Terminators &terms_;
};

// Values for the settings whose check is more than "one line": some it accepts, some it
// refuses (the second list). A setting of that kind without samples here fails the test.
struct Samples {
    QList<QByteArray> accepted, refused;
};
const std::map<std::string, Samples> &samples()
{
    static const std::map<std::string, Samples> table = {
        {"recipients",
         {{"", "info@site.test", "webmaster\\@site.test", "a@b.test, c.d+e@f-g.test", "x@y.test,"},
          {"me at my site", "a@b", "@site.test", "a@@b.test", "a@b.test,kapot", "a b@c.test"}}},
        {"mails_per_hour", {{"0", "1", "100", "100000"}, {"", "-1", "100001", "0100", "1_0", "1e3", " 5"}}},
        {"spool_limit", {{"0", "10000000", "1000000000"}, {"1000000001", "x", "00"}}},
        {"read_timeout", {{"1", "30", "3600"}, {"0", "3601", "30 "}}},
        {"private_dir", {{"", "/var/lib/vantrel-site", "/home/a b/\xc3\xa9$@#;"}, {"/x'y", "/a\\b", "/t\tab"}}},
        {"honeypot", {{"leeg_laten", "website2", "_trap", "a-b"}, {"", "1x", "a b", "x'", "veld.naam"}}},
        {"allowed_origins",
         {{"", "https://www.site.test", "http://localhost:8080 https://b.test", " https://a.test  "},
          {"ftp://x.test", "https://a.test/", "https://", "https://a.test:0", "https://a.test:99999", "*"}}},
        {"thanks_url",
         {{"", "/bedankt.html", "https://www.site.test/dank?x=1#y", "http://a.test"},
          {"//evil.test", "bedankt.html", "/a b", "javascript:alert(1)", "https:///x", "/it's"}}},
        {"language", {{"nl", "en"}, {"", "de", "NL"}}},
        {"title", {{"form", "Contact_2", "m\xc3\xa9l.d"}, {}}},
    };
    return table;
}

QByteArray unescape(const QByteArray &v)
{
    QByteArray out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

Run perl(const QStringList &args, const QString &folder)
{
    QProcess p;
    // From a shell, not as CGI.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"GATEWAY_INTERFACE", "REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("perl"), args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QByteArray std2q(const std::string &s) { return QByteArray::fromStdString(s); }

} // namespace

class TestGeneratedInput : public QObject {
    Q_OBJECT
private slots:
    void everyFieldSetRunsOrIsRefused();
};

void TestGeneratedInput::everyFieldSetRunsOrIsRefused()
{
    const quint32 seed = qEnvironmentVariableIsSet("VANTREL_SEED") ? qEnvironmentVariableIntValue("VANTREL_SEED") : 13;
    qInfo("seed %u, template folder %s", seed, qPrintable(templateFolder()));
    const QByteArray shippedTemplate = readFile(templateFolder() + "/mailer.cgi");
    const QByteArray shippedHeader = readFile(templateFolder() + "/header.txt");
    const QByteArray shippedFooter = readFile(templateFolder() + "/footer.txt");
    QVERIFY(!shippedTemplate.isEmpty() && shippedTemplate.contains(shippedHeader) &&
            shippedTemplate.contains(shippedFooter));
    const Terminators terms(shippedTemplate);
    QVERIFY(terms.all.size() >= 11);
    Generator gen(seed, terms);

    int saved = 0, refused = 0;
    QTemporaryDir dir;

    for (int n = 0; n < kCases; ++n) {
        const QString folder = dir.filePath(QString::number(n));
        QVERIFY(QDir().mkpath(folder));

        // The template set, UTF-8 (sometimes with a byte-order mark) or Windows-1252.
        const bool cp1252 = gen.chance(30);
        QByteArray tmpl = shippedTemplate, header = shippedHeader, footer = shippedFooter;
        if (cp1252) {
            const QByteArray plain = "<title>Formulier</title>", marked = "<title>Formulier \xe9</title>";
            QVERIFY(header.contains(plain));
            header.replace(plain, marked);
            tmpl.replace(plain, marked);
        } else if (gen.chance(20)) {
            tmpl.prepend("\xef\xbb\xbf");
            header.prepend("\xef\xbb\xbf");
        }
        writeFile(folder + "/mailer.cgi", tmpl);
        writeFile(folder + "/header.txt", header);
        writeFile(folder + "/footer.txt", footer);

        TemplateSet set;
        QVERIFY(loadTemplates(set, folder.toStdString()).ok);
        QCOMPARE(set.templateEncoding == Encoding::Windows1252, cp1252);

        FormValues v = FormValues::designed();
        v.defaultHeader = set.defaultHeader.text();
        v.defaultFooter = set.defaultFooter.text();
        v.editedHeader = gen.page(std2q(v.defaultHeader)).toStdString();
        v.editedFooter = gen.page(std2q(v.defaultFooter)).toStdString();
        v.variableRecipient = v.reply = gen.chance(40);
        if (gen.chance(20))
            v.reply = !v.reply; // the generator reads each box on its own
        v.subject = gen.field().toStdString();
        v.thanks = gen.field().toStdString();
        // The version field takes three characters.
        QString version = QString::fromUtf8(gen.field(2)).left(3);
        if (!version.isEmpty() && version.back().isHighSurrogate())
            version.chop(1);
        v.version = version.toStdString();
        v.mailProgram = gen.field().toStdString();
        v.homepage = gen.field().toStdString();
        v.replySubject = gen.field().toStdString();
        v.replyMessage = gen.field().toStdString();
        v.requiredFields = gen.field().toStdString();
        v.showValues = gen.chance(50);
        static const QList<QByteArray> goodPerl = {"#!/usr/bin/perl", "#!/usr/bin/perl -w", "#! /usr/bin/perl",
                                                   "#!/usr/bin/env perl", "#!/usr/bin/perl -T"};
        static const QList<QByteArray> badPerl = {"/usr/bin/perl", "#!/bin/sh", "", "perl"};
        v.perlLine = (gen.chance(94) ? gen.pick(goodPerl) : gen.pick(badPerl)).toStdString();

        // The settings with a check of their own: mostly accepted values, now and then one
        // the check refuses.
        QStringList planted;
        for (const auto &setting : settingsTable()) {
            if (setting.check == SettingCheck::OneLine || setting.check == SettingCheck::AnyText)
                continue;
            const auto sample = samples().find(setting.key);
            QVERIFY2(sample != samples().end(), setting.key); // a new setting needs its samples
            const bool refuse = !sample->second.refused.isEmpty() && gen.chance(2);
            const QByteArray value = gen.pick(refuse ? sample->second.refused : sample->second.accepted);
            v.*setting.text = value.toStdString();
            if (refuse)
                planted << QString::fromLatin1(setting.key) + " is " + QString::fromUtf8(value);
        }

        // What the script must read, in the template's own encoding, for every setting it
        // holds, and the placeholder whose here-document holds it (empty for the others).
        struct Expected {
            QByteArray value, placeholder;
        };
        std::map<QByteArray, Expected> expected;
        for (const auto &setting : settingsTable()) {
            if (!*setting.perlVariable)
                continue;
            Expected e{std2q(settingText(setting, v)), {}};
            if (setting.form == SettingForm::PageHereDocument)
                e.placeholder = setting.searchField == &FormValues::defaultHeader ? shippedHeader : shippedFooter;
            else if (setting.form == SettingForm::HereDocument)
                e.placeholder = setting.searchText;
            if (setting.condition == SettingCondition::WhenReply && !v.reply)
                e = {setting.searchText, {}}; // the row did not run: the template's own text
            expected[setting.key] = e;
        }

        // What perl cannot give back as typed, by its own rules: a line equal to the terminator
        // of its document (a CR before the line end counts as none), CR LF, which perl reads
        // as LF; and what the template's encoding cannot hold.
        for (auto &[name, e] : expected) {
            if (!e.placeholder.isEmpty()) {
                const QByteArray own = terms.of(e.placeholder);
                for (const QByteArray &l : e.value.split('\n'))
                    if (l == own || l == own + "\r")
                        planted << name + " has a line that ends its here-document";
                if (e.value.contains("\r\n") || e.value.endsWith('\r'))
                    planted << name + " has CR LF";
            }
            if (cp1252) {
                if (const auto bytes = encodeText(e.value.toStdString(), Encoding::Windows1252))
                    e.value = std2q(*bytes);
                else
                    planted << name + " has a character outside Windows-1252";
            }
        }
        if (!std2q(v.perlLine).startsWith("#!") || !std2q(v.perlLine).contains("perl"))
            planted << "the first line does not start perl";

        const QString script = folder + "/" + QString::fromStdString(v.title) + ".cgi";
        writeFile(script, "earlier");
        const SaveOutcome outcome = saveScript(set, v, folder.toStdString());
        const QString what = QString("case %1 (seed %2): %3").arg(n).arg(seed).arg(planted.join("; "));
        if (!planted.isEmpty()) {
            QVERIFY2(!outcome.ok, qPrintable(what + " was saved"));
            QVERIFY(outcome.message().starts_with(messages::text(messages::Id::Error, Language::Dutch)));
            QCOMPARE(readFile(script), QByteArray("earlier"));
            ++refused;
            continue;
        }
        QVERIFY2(outcome.ok, qPrintable(what + " was refused: " + QString::fromStdString(outcome.detail)));
        ++saved;

        const QByteArray written = readFile(script);
        QVERIFY2(written.startsWith(QByteArray::fromStdString(v.perlLine) + "\n"), qPrintable(what));
        // Taint mode named on the first line must be named to perl as well.
        QStringList args;
        if (std2q(v.perlLine).contains(" -T"))
            args << "-T";
        const Run check = perl(args + QStringList{"-c", script}, folder);
        QVERIFY2(check.exitCode == 0 && check.err.contains("syntax OK"), qPrintable(what + ": " + check.err));

        const Run settings = perl(args + QStringList{script, "--settings"}, folder);
        QVERIFY2(settings.exitCode == 0, qPrintable(what + ": --settings: " + settings.err));
        std::map<QByteArray, QByteArray> read;
        for (const QByteArray &l : settings.out.split('\n')) {
            const auto tab = l.indexOf('\t');
            if (tab > 0)
                read[l.left(tab)] = unescape(l.mid(tab + 1));
        }
        for (const auto &[name, e] : expected)
            QVERIFY2(read.count(name) && read[name] == e.value,
                     qPrintable(what + name + " read " + read[name].toPercentEncoding(" /<>") + " typed " +
                                e.value.toPercentEncoding(" /<>")));
        for (const auto &[name, value] : read)
            QVERIFY2(expected.count(name), qPrintable(what + name + " is not in the settings table"));

        // Opened as the program opens it: every value as typed (a reply text that was not
        // written takes its default), and saved again under another name, the same bytes.
        const ReadOutcome opened = readScript(set, script.toStdString(), Language::Dutch);
        QVERIFY2(opened.ok, qPrintable(what + ": " + QString::fromStdString(opened.english)));
        QVERIFY2(opened.savesTheSame, qPrintable(what));
        FormValues typed = v;
        if (!v.reply)
            typed.replySubject = typed.replyMessage = "";
        QVERIFY2(opened.values == typed, qPrintable(what + ": read back other values"));
        FormValues again = opened.values;
        again.title += "-again";
        const SaveOutcome resaved = saveScript(set, again, folder.toStdString());
        QVERIFY2(resaved.ok, qPrintable(what + ": " + QString::fromStdString(resaved.detail)));
        QVERIFY2(readFile(QString::fromStdString(resaved.path)) == written,
                 qPrintable(what + ": saved again, other bytes"));
    }
    qInfo("%d saved and read back, %d refused", saved, refused);
    // Both roads were taken.
    QVERIFY(saved > kCases / 3 && refused > 0);
}

QTEST_APPLESS_MAIN(TestGeneratedInput)
#include "test_generated_input.moc"
