// Save and load under failures that are not file errors: an allocation that fails at any
// point. Global operator new is replaced here, so this test has a program of its own.
#include "generator/messages.h"
#include "generator/script_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The allocation that fails: -1 for none. It fails once, as when memory runs short for a
// moment, so the code that handles it can itself allocate.
std::atomic<long> allocationsBeforeFailure{-1};
std::atomic<bool> failed{false};

void *allocate(std::size_t n)
{
    if (allocationsBeforeFailure.load() >= 0 && allocationsBeforeFailure.fetch_sub(1) == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// Runs `body` with the n-th allocation from now failing; true when it did fail.
template <class F> bool withFailingAllocation(long n, F &&body)
{
    failed = false;
    allocationsBeforeFailure = n;
    body();
    allocationsBeforeFailure = -1;
    return failed;
}

} // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

using namespace vantrel;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct ShippedFolder {
    QTemporaryDir dir;
    ShippedFolder()
    {
        for (const char *name : {kHeaderFile, kFooterFile, kTemplateFile})
            QFile::copy(QStringLiteral(VANTREL_TEST_DATA_DIR "/") + name, dir.filePath(name));
    }
    std::string folder() const { return dir.path().toStdString(); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

} // namespace

class TestFailures : public QObject {
    Q_OBJECT
private slots:
    void saveSurvivesAnyFailedAllocation();
    void loadSurvivesAnyFailedAllocation();
};

void TestFailures::saveSurvivesAnyFailedAllocation()
{
    ShippedFolder f;
    TemplateSet set;
    QVERIFY(loadTemplates(set, f.folder()).ok);
    FormValues v = valuesAfterLoad(set);
    v.title = "form";
    QVERIFY(saveScript(set, v, f.folder()).ok);
    const QByteArray earlier = readFile(f.dir.filePath("form.cgi"));
    const QStringList files = f.files();

    v.subject = "Een ander onderwerp";
    v.editedHeader = "<h1>Anders</h1>\n";
    const std::string folder = f.folder();
    long n = 0;
    for (;; ++n) {
        SaveOutcome outcome;
        if (!withFailingAllocation(n, [&] { outcome = saveScript(set, v, folder); })) {
            QVERIFY2(outcome.ok, outcome.detail.c_str());
            break;
        }
        QVERIFY2(!outcome.ok, qPrintable(QString("allocation %1").arg(n)));
        QCOMPARE(outcome.reason, messages::Id::OutOfMemory);
        QCOMPARE(readFile(f.dir.filePath("form.cgi")), earlier);
        QCOMPARE(f.files(), files); // no half-written file left beside it
    }
    QVERIFY(n > 0);
    QVERIFY(readFile(f.dir.filePath("form.cgi")).contains("Een ander onderwerp"));
}

void TestFailures::loadSurvivesAnyFailedAllocation()
{
    ShippedFolder f;
    const std::string folder = f.folder();
    long n = 0;
    for (;; ++n) {
        TemplateSet set;
        LoadOutcome outcome;
        if (!withFailingAllocation(n, [&] { outcome = loadTemplates(set, folder); })) {
            QVERIFY(outcome.ok);
            QVERIFY(set.complete());
            break;
        }
        QVERIFY2(!outcome.ok, qPrintable(QString("allocation %1").arg(n)));
        QVERIFY(outcome.failedFile.has_value());
        QVERIFY(!set.complete());
        // A set that did not load completely is never saved from.
        QVERIFY(!saveScript(set, FormValues::designed(), f.folder()).ok);
    }
    QVERIFY(n > 0);
}

QTEST_APPLESS_MAIN(TestFailures)
#include "test_failures.moc"
