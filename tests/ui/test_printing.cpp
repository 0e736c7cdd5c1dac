// Printing the help text for real: a CUPS scheduler of the test's own on a private
// socket, with queues whose backend copies each job's data into a file.
// The Windows build prints through Wine, whose print system is the Unix side's CUPS: there
// print_under_wine.sh starts the scheduler with the two queues and names its folder in
// VANTREL_PRINT_ROOT, and its backend also writes each page's ink beside the job: the
// letters arrive as outlines, so there is no text to read back. Without that variable the
// Windows build has no printer at all.
#include "ui/help_window.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/window_registry.h"
#include "window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

using namespace vantrel;
using vantrel::test::child;

namespace {

const QString kNoPrinter = QStringLiteral("Printer niet gevonden");

// Everything of the scheduler lives here; known before the first print-system call.
QString spoolRoot;

QString at(const QString &relative) { return spoolRoot + u'/' + relative; }

bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return f.setPermissions(mode);
}

// The backend: with no arguments it lists its device; for a job it copies the data
// (the file named in argument 6, or standard input) to "<uri path>-<job id>".
const QByteArray kBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Job capture"'; exit 0; fi
out="${DEVICE_URI#capture:}-$1"
if [ $# -ge 6 ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
)";

bool prepareScheduler()
{
    for (const char *dir : {"conf", "spool", "cache", "state", "tmp", "log", "bin/backend", "out", "home"})
        if (!QDir().mkpath(at(dir)))
            return false;
    for (const char *dir : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"}) {
        const QString system = QStringLiteral("/usr/lib/cups/") + dir;
        if (QFileInfo::exists(system) && !QFile::link(system, at(QStringLiteral("bin/") + dir)))
            return false;
    }
    const QByteArray cupsd = "Listen " + at("cups.sock").toUtf8() +
                             "\n"
                             "Browsing Off\nWebInterface No\nLogLevel info\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
    QByteArray files;
    for (const auto &[key, dir] : {std::pair{"ServerRoot", "conf"},
                                   {"ServerBin", "bin"},
                                   {"RequestRoot", "spool"},
                                   {"CacheDir", "cache"},
                                   {"StateDir", "state"},
                                   {"TempDir", "tmp"}})
        files += QByteArray(key) + ' ' + at(dir).toUtf8() + '\n';
    files += "AccessLog " + at("log/access_log").toUtf8() + "\nErrorLog " + at("log/error_log").toUtf8() +
             "\nPageLog " + at("log/page_log").toUtf8() + "\nUser lp\nGroup lp\n";
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A backend readable only by its owner is run as root, so it may write our folder.
    return writeFile(at("conf/cupsd.conf"), cupsd, rw) && writeFile(at("conf/cups-files.conf"), files, rw) &&
           writeFile(at("bin/backend/capture"), kBackend, rw | QFileDevice::ExeOwner);
}

int run(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The jobs a queue's backend has finished writing.
QStringList jobsOf(const char *queue)
{
    QStringList jobs = QDir(at("out")).entryList({QString::fromLatin1(queue) + QStringLiteral("-*")}, QDir::Files);
    jobs.removeIf([](const QString &name) { return name.endsWith(u".part") || name.endsWith(u".ink"); });
    return jobs;
}

#ifndef _WIN32
QString printedText(const QString &jobFile)
{
    QByteArray text;
    if (run(QStringLiteral("pdftotext"), {at(QStringLiteral("out/") + jobFile), QStringLiteral("-")}, &text) != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(text);
}
#endif

#ifdef _WIN32
// The most ink one page of a job takes, as a share of the page (-1 when unknown).
double inkOf(const QString &jobFile)
{
    QFile f(at(QStringLiteral("out/") + jobFile + QStringLiteral(".ink")));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    double most = -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const auto fields = line.simplified().split(' ');
        if (fields.size() >= 4)
            most = std::max(most, fields[3].toDouble()); // the black of C M Y K
    }
    return most;
}

QByteArray jobBytes(const QString &jobFile)
{
    QFile f(at(QStringLiteral("out/") + jobFile));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
#endif

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutAPrinterTheWindowStaysAsItWas();
    void printsWhatTheBoxHoldsOnTheDefaultPrinter();
    void anEmptyBoxPrintsAnEmptyPage();

private:
    QProcess scheduler_;
};

void TestPrinting::initTestCase()
{
#ifdef _WIN32
    // The scheduler, if any, runs already.
    if (!spoolRoot.isEmpty())
        QCOMPARE(QPrinterInfo::defaultPrinter().printerName(), QStringLiteral("helpdesk"));
    return;
#endif
    QVERIFY2(prepareScheduler(), "could not lay out the scheduler's folders");
    scheduler_.setProcessChannelMode(QProcess::ForwardedChannels);
    scheduler_.start(QStringLiteral("/usr/sbin/cupsd"),
                     {"-f", "-c", at("conf/cupsd.conf"), "-s", at("conf/cups-files.conf")});
    QVERIFY2(scheduler_.waitForStarted(), "cupsd did not start (is cups installed?)");
    QTRY_VERIFY_WITH_TIMEOUT(run("lpstat", {"-r"}) == 0 && QFileInfo::exists(at("cups.sock")), 20000);
}

void TestPrinting::cleanupTestCase()
{
    if (scheduler_.state() != QProcess::NotRunning) {
        scheduler_.terminate();
        if (!scheduler_.waitForFinished(10000))
            scheduler_.kill();
        scheduler_.waitForFinished();
    }
}

void TestPrinting::withoutAPrinterTheWindowStaysAsItWas()
{
#ifdef _WIN32
    if (!spoolRoot.isEmpty())
        QSKIP("run with a printer");
#endif
    QVERIFY(QPrinterInfo::defaultPrinter().isNull());
    test::ProgramFolder folder;
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    auto *help = registry.show<ui::HelpWindow>();
    auto *box = child<ui::RichTextBox>(help, "RichTextBox1");
    const QString before = box->text();
    QVERIFY(!before.isEmpty());

    QTest::mouseClick(child(help, "Command2"), Qt::LeftButton);
    QCOMPARE(log.messages, QStringList{kNoPrinter});
    QCOMPARE(registry.find<ui::HelpWindow>(), help);
    QVERIFY(help->isVisible());
    QCOMPARE(box->text(), before);
    QCOMPARE(ui::caption(child(help, "Command2")), QStringLiteral("Afdrukken"));
#ifndef _WIN32
    QVERIFY(QDir(at("out")).isEmpty());
#endif
}

void TestPrinting::printsWhatTheBoxHoldsOnTheDefaultPrinter()
{
#ifdef _WIN32
    if (spoolRoot.isEmpty())
        QSKIP("run without a printer");
#else
    // Two queues; only the default one may get the job.
    for (const char *queue : {"other", "helpdesk"})
        QCOMPARE(
            run("lpadmin", {"-p", queue, "-E", "-v", "capture:" + at(QStringLiteral("out/") + queue), "-m", "raw"}), 0);
    QCOMPARE(run("lpadmin", {"-d", "helpdesk"}), 0);
#endif
    QCOMPARE(QPrinterInfo::defaultPrinter().printerName(), QStringLiteral("helpdesk"));

    test::ProgramFolder folder(QStringList{});
    folder.write("readme.txt", "Vantrel helptekst\nTweede regel van de hulp\n");
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    auto *help = registry.show<ui::HelpWindow>();
    // What is printed is the box as it stands, not the file read again.
    folder.write("readme.txt", "Een later veranderd bestand\n");

    QTest::mouseClick(child(help, "Command2"), Qt::LeftButton);
    QVERIFY2(log.messages.isEmpty(), qPrintable(log.messages.join(u'|')));
    QTRY_COMPARE_WITH_TIMEOUT(jobsOf("helpdesk").size(), 1, 30000);
#ifdef _WIN32
    // Through Wine's PostScript driver, under the document's name, with ink on the page.
    const QByteArray job = jobBytes(jobsOf("helpdesk").first());
    QVERIFY(job.startsWith("%!PS"));
    QVERIFY(job.contains("%%Title: Vantrel help"));
    QVERIFY2(inkOf(jobsOf("helpdesk").first()) > 0.001, qPrintable(QString::number(inkOf(jobsOf("helpdesk").first()))));
#else
    const QString printed = printedText(jobsOf("helpdesk").first());
    for (const char *line : {"Vantrel helptekst", "Tweede regel van de hulp"})
        QVERIFY2(printed.contains(QString::fromLatin1(line)), qPrintable(printed));
    QVERIFY2(!printed.contains(QStringLiteral("veranderd")), qPrintable(printed));
#endif
    QVERIFY(jobsOf("other").isEmpty());
    QVERIFY(help->isVisible());
}

void TestPrinting::anEmptyBoxPrintsAnEmptyPage()
{
#ifdef _WIN32
    if (spoolRoot.isEmpty())
        QSKIP("run without a printer");
#endif
    const QStringList jobsBefore = jobsOf("helpdesk");
    test::ProgramFolder folder(QStringList{});
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    auto *help = registry.show<ui::HelpWindow>();
    QCOMPARE(log.messages, QStringList{QStringLiteral("Help database niet gevonden")});

    QTest::mouseClick(child(help, "Command2"), Qt::LeftButton);
    QCOMPARE(log.messages.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(jobsOf("helpdesk").size(), jobsBefore.size() + 1, 30000);
    QStringList jobs = jobsOf("helpdesk");
    for (const QString &old : jobsBefore)
        jobs.removeAll(old);
    QCOMPARE(jobs.size(), 1);
    // No letter on the page: at most its number.
#ifdef _WIN32
    const double ink = inkOf(jobs.first());
    QVERIFY2(ink >= 0 && ink < 0.0002, qPrintable(QString::number(ink)));
#else
    const QString printed = printedText(jobs.first());
    QVERIFY2(!printed.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(printed));
#endif
}

int main(int argc, char *argv[])
{
#ifdef _WIN32
    spoolRoot = QDir::fromNativeSeparators(qEnvironmentVariable("VANTREL_PRINT_ROOT"));
#else
    QTemporaryDir root(QStringLiteral("/tmp/vantrel-print-XXXXXX"));
    spoolRoot = root.path();
    // The print system is reached only through our scheduler, and no user or system
    // setting may name a default printer behind the test's back.
    qputenv("CUPS_SERVER", at("cups.sock").toUtf8());
    qputenv("CUPS_SERVERROOT", at("conf").toUtf8());
    qputenv("HOME", at("home").toUtf8());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
#endif
    QApplication app(argc, argv);
    TestPrinting test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_printing.moc"
