#include "generator/here_documents.h"

#include <QTest>

using namespace vantrel;

class TestHereDocuments : public QObject {
    Q_OBJECT
private slots:
    void openers_data();
    void openers();
    void valueChecksFollowTheRealDocument_data();
    void valueChecksFollowTheRealDocument();
};

namespace {

// The documents found, each as its terminator, in quotes when the body is taken literally.
QStringList terminatorsOf(const std::vector<HereDocument> &docs)
{
    QStringList out;
    for (const auto &doc : docs) {
        const auto name = QString::fromStdString(doc.terminator);
        out << (doc.literal ? "'" + name + "'" : name);
    }
    return out;
}

} // namespace

void TestHereDocuments::openers_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("found");

    // Openers perl reads.
    QTest::newRow("quoted and bare") << QByteArray("print <<'A', <<\"B\", <<C;\na\nA\nb\nB\nc\nC\n")
                                     << QStringList{"'A'", "B", "C"};
    QTest::newRow("backslash, indented") << QByteArray("print <<\\A, <<~B;\na\nA\n  b\n  B\n")
                                         << QStringList{"'A'", "B"};
    QTest::newRow("a shift") << QByteArray("my $n = 1 << 2; my $m = $n <<3;\n") << QStringList{};
    QTest::newRow("pod and __END__") << QByteArray("=pod\n<<A\n=cut\nprint <<B;\nB\n__END__\nprint <<C;\n")
                                     << QStringList{"B"};
    QTest::newRow("a body is not code") << QByteArray("print <<A;\nprint <<B;\nA\n") << QStringList{"A"};

    // Comments open nothing; what looks like one inside code does not hide an opener.
    QTest::newRow("whole-line comment") << QByteArray("  # see <<'A'\nprint 1;\n") << QStringList{};
    QTest::newRow("trailing comment") << QByteArray("my $a = 1; # see <<'A'\nprint <<B;\nB\n") << QStringList{"B"};
    QTest::newRow("comment after an opener") << QByteArray("print <<'A'; # then <<'B'\na\nA\n") << QStringList{"'A'"};
    QTest::newRow("# in quotes") << QByteArray("print '# ', \"\\\"#\", `#`, <<A;\nA\n") << QStringList{"A"};
    QTest::newRow("last index") << QByteArray("my $n = $#list + $#{$r} + $#$s; print <<A;\nA\n") << QStringList{"A"};
    QTest::newRow("punctuation variable") << QByteArray("print $', ' # ', <<A;\nA\n") << QStringList{"A"};
    QTest::newRow("regexes") << QByteArray("$s =~ s/#//g; my @f = split /#/, $s; $s =~ m{#{2}}x and print <<A;\nA\n")
                             << QStringList{"A"};
    QTest::newRow("tr and q with their own delimiters")
        << QByteArray("$s =~ tr{#}{-}; my $t = q#a# . qq(#(#)); print <<A;\nA\n") << QStringList{"A"};
    QTest::newRow("file test, hash key") << QByteArray("my %h = (s => -s \"f\"); # <<A\n") << QStringList{};
    QTest::newRow("a line in a string that starts with #")
        << QByteArray("my $s = \"a\n# b\" . <<A;\nA\n") << QStringList{"A"};
    QTest::newRow("nested brackets across lines")
        << QByteArray("my $s = qq{a {\n# b} ' } . <<A; # <<B\nA\n") << QStringList{"A"};
    QTest::newRow("a division after a line end") << QByteArray("my $x = $a\n  / 2; # <<A\n") << QStringList{};
    QTest::newRow("a string past a document's body")
        << QByteArray("print <<A, \"a\nbody\nA\n# b\", <<B;\nB\n") << QStringList{"A", "B"};

    // Where a '#' cannot be told from code for certain, what follows it still counts,
    // on that line and every later one.
    QTest::newRow("a division or a regex") << QByteArray("foo / 2; # <<A\n") << QStringList{"A"};
    QTest::newRow("lost stays lost") << QByteArray("foo / 2;\nmy $a = 1; # <<A\n") << QStringList{"A"};
    QTest::newRow("format") << QByteArray("format STDOUT =\n@<<< # <<A\n.\n") << QStringList{"A"};
}

void TestHereDocuments::openers()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, found);
    QCOMPARE(terminatorsOf(findHereDocuments(script.toStdString())), found);
}

void TestHereDocuments::valueChecksFollowTheRealDocument_data()
{
    QTest::addColumn<QByteArray>("aboveTheDocument");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("carried");

    // A comment that names another terminator must not stand in for the document's own.
    const QByteArray comment = "my $a = 1; # see <<'X'\n";
    QTest::newRow("comment, plain value") << comment << QByteArray("a\nb") << true;
    QTest::newRow("comment, a line equal to the terminator") << comment << QByteArray("a\nEND\nb") << false;
    // Where the reading is lost, the '#' is taken for code and its X never ends: no value
    // in what would be its body is known to be safe.
    QTest::newRow("lost, plain value") << QByteArray("foo / 2; # see <<'X'\n") << QByteArray("a\nb") << false;
}

void TestHereDocuments::valueChecksFollowTheRealDocument()
{
    QFETCH(QByteArray, aboveTheDocument);
    QFETCH(QByteArray, value);
    QFETCH(bool, carried);
    const std::string script = "#!/usr/bin/perl\n" + aboveTheDocument.toStdString() + "print <<'END';\nVALUE\nEND\n";
    TextBuffer filled(script);
    filled.selectFirst("VALUE");
    filled.replaceSelection(value.toStdString());
    const auto documents = findHereDocuments(script);
    QCOMPARE(!whyValuesAreNotCarried(filled, script, documents), carried);
}

QTEST_APPLESS_MAIN(TestHereDocuments)
#include "test_here_documents.moc"
