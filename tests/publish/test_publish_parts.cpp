/*
 * Checks the pieces a publish is built from, without a network or a window: hashing and Base64,
 * splitting an address into its target, the file of remembered host keys, and the texts for
 * outcomes and questions. The digest and address tests are data-driven: Qt Test runs the _data
 * slot first, then the slot of the same name once per row. The other tests carry their own values.
 * No state passes from one test to the next, and the known hosts file lives in a temporary folder
 * of its test's own.
 */
#include "publish/digest.h"
#include "publish/known_hosts.h"
#include "publish/publisher.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>
#include <vector>

using namespace vantrel;
using namespace vantrel::publish;

Q_DECLARE_METATYPE(std::string)

class TestPublishParts : public QObject {
    Q_OBJECT
private slots:
    void digests_data();
    void digests();
    void base64RoundTrip();
    void addresses_data();
    void addresses();
    void knownHostsKeepOneEntryPerHostAndSort();
    void everyMessageIsFilledIn();
};

void TestPublishParts::digests_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digest");
    // FIPS 180-4's examples, and lengths on both sides of a block's last 8 bytes.
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: with the 0x80 byte and the 8-byte length that SHA-256 adds, 56 + 1 + 8 = 65 no
    // longer fits in a 64-byte block, so the padding runs into a second one.
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // The longest input that still fits one block: 55 + 1 + 8 = 64.
    QTest::newRow("55 bytes") << QByteArray(55, 'a')
                              << QByteArray("9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    // The input fills a block exactly, so the padding gets a block of its own.
    QTest::newRow("64 bytes") << QByteArray(64, 'a')
                              << QByteArray("ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

void TestPublishParts::digests()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digest);
    const auto bytes = sha256(std::string_view(input.constData(), static_cast<std::size_t>(input.size())));
    // The 32 raw bytes are compared as hex. toHex writes lower case, so the expected digests must
    // be lower case too.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes.data()), 32).toHex(), digest);
}

void TestPublishParts::base64RoundTrip()
{
    // Lengths 0 to 6 meet each remainder of a division by 3, and so no, one and two padding signs.
    // The last text starts with a zero byte and needs its explicit length of 3; without it the
    // string would be empty.
    for (const std::string &text :
         std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)}) {
        const std::string encoded = base64Encode(text);
        // Qt's encoder is the reference: a mistake made alike in encoding and decoding would
        // survive the round trip alone.
        QCOMPARE(QByteArray::fromStdString(encoded), QByteArray::fromStdString(text).toBase64());
        // None of the inputs is "?", so a refused text shows up as a mismatch.
        QCOMPARE(base64Decode(encoded).value_or("?"), text);
    }
    // Without padding, "Zm8=" loses its last sign.
    QCOMPARE(base64Encode("fo", false), std::string("Zm8"));
    // "Zm9v" alone is "foo"; one sign outside the alphabet makes the whole text invalid instead of
    // being skipped.
    QVERIFY(!base64Decode("Zm9v!"));
}

// Port 0 stands for an address that names no port. In the invalid rows the columns after "valid"
// are only filler, as addresses() returns before it reads them.
void TestPublishParts::addresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    const int sftp = static_cast<int>(Protocol::Sftp);
    const int ftps = static_cast<int>(Protocol::Ftps);
    const int ftp = static_cast<int>(Protocol::Ftp);
    QTest::newRow("all parts") << "sftp://anna@example.org:2222/var/www/cgi-bin/form.cgi" << true << sftp << "anna"
                               << "example.org" << 2222 << "/var/www/cgi-bin"
                               << "form.cgi";
    // A path that ends in a slash is all folder and leaves the name empty; in the row above, the
    // part after the last slash became the name.
    QTest::newRow("a folder") << "ftps://anna@example.org/cgi-bin/" << true << ftps << "anna"
                              << "example.org" << 0 << "/cgi-bin"
                              << "";
    // The leading "/~/" goes, and what remains is a relative folder without a slash in front.
    QTest::newRow("from the login folder") << "ftp://b@h/~/public_html/cgi-bin/" << true << ftp << "b"
                                           << "h" << 0 << "public_html/cgi-bin"
                                           << "";
    QTest::newRow("the login folder itself") << "sftp://b@h" << true << sftp << "b"
                                             << "h" << 0 << ""
                                             << "";
    // The colons inside the brackets belong to the host; only the one after "]" starts the port.
    // The host is kept without its brackets.
    QTest::newRow("IPv6 with a port") << "sftp://b@[::1]:22/x/" << true << sftp << "b"
                                      << "::1" << 22 << "/x"
                                      << "";
    // The user ends at the last @. Split at the first, the host would become "b.nl@h".
    QTest::newRow("@ in the user") << "sftp://a@b.nl@h/x/" << true << sftp << "a@b.nl"
                                   << "h" << 0 << "/x"
                                   << "";
    QTest::newRow("another scheme") << "http://h/x/" << false << 0 << ""
                                    << "" << 0 << ""
                                    << "";
    QTest::newRow("no host") << "sftp://u@:22/x/" << false << 0 << ""
                             << "" << 0 << ""
                             << "";
    // One more than 65535, the highest port there is.
    QTest::newRow("port out of range") << "sftp://h:65536/" << false << 0 << ""
                                       << "" << 0 << ""
                                       << "";
    // Leading digits are not enough: "2x" must not pass as port 2.
    QTest::newRow("port not a number") << "sftp://h:2x/" << false << 0 << ""
                                       << "" << 0 << ""
                                       << "";
    QTest::newRow("unclosed IPv6") << "sftp://[::1/" << false << 0 << ""
                                   << "" << 0 << ""
                                   << "";
}

void TestPublishParts::addresses()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    const auto target = targetFromUrl(url.toStdString());
    QCOMPARE(target.has_value(), valid);
    // An invalid address leaves no target, and the checks below read through it.
    if (!valid)
        return;
    // QTEST compares with the named column of the current row, so these columns need no QFETCH.
    QTEST(static_cast<int>(target->protocol), "protocol");
    QTEST(QString::fromStdString(target->user), "user");
    QTEST(QString::fromStdString(target->host), "host");
    QTEST(target->port, "port");
    QTEST(QString::fromStdString(target->remoteFolder), "folder");
    QTEST(QString::fromStdString(target->remoteName), "name");
}

void TestPublishParts::knownHostsKeepOneEntryPerHostAndSort()
{
    QTemporaryDir dir;
    // The folder is made when missing, as on a first publish.
    const KnownHosts known(dir.filePath("sub/known_hosts").toStdString());
    // Nothing has been written yet: a missing file means an unknown host, not an error.
    QVERIFY(!known.find("h", 22, false));
    QVERIFY(known.remember("H", 22, {"ssh-ed25519", "AAAA1", {}}));
    QVERIFY(known.remember("h", 21, {"x509-sha256", "AB:CD", "sha256//pin1"}));
    QVERIFY(known.remember("other", 22, {"ssh-rsa", "BBBB", {}}));
    // Replaces the key stored for "H" above: host names are matched without regard to case, and
    // the newest key wins.
    QVERIFY(known.remember("h", 22, {"ssh-ed25519", "AAAA2", {}}));

    QCOMPARE(known.find("h", 22, false)->value, std::string("AAAA2"));
    // The last argument picks the kind of entry: true finds certificates, false SSH keys. Port 22
    // of this host has only an SSH key.
    QVERIFY(!known.find("h", 22, true));
    QCOMPARE(known.find("h", 21, true)->pin, std::string("sha256//pin1"));
    // A known host is unknown again on another port.
    QVERIFY(!known.find("h", 2222, false));
    QCOMPARE(known.find("other", 22, false)->kind, std::string("ssh-rsa"));
    std::ifstream in(dir.filePath("sub/known_hosts").toStdString());
    std::stringstream text;
    text << in.rdbuf();
    // The space after the port keeps a longer one, such as 2222, from being counted.
    QCOMPARE(QString::fromStdString(text.str()).count("[h]:22 "), 1);
}

void TestPublishParts::everyMessageIsFilledIn()
{
    Outcome outcome{Reason::Published, "host.example", 2222, "/cgi-bin/form.cgi", "DETAIL"};
    // Walks the reasons by number, which relies on TransferFailed being the last one; a reason
    // added after it would not be checked here.
    for (int r = 0; r <= static_cast<int>(Reason::TransferFailed); ++r) {
        outcome.reason = static_cast<Reason>(r);
        for (const auto language : {Language::Dutch, Language::English}) {
            const std::string text = outcomeMessage(outcome, language);
            // A brace left in the text is a placeholder that was not filled in, and the length
            // rules out an empty or stub message. The text itself is printed on failure.
            QVERIFY2(text.size() > 40 && text.find('{') == std::string::npos, text.c_str());
        }
        // Equal texts would mean that one language was left untranslated.
        QVERIFY(outcomeMessage(outcome, Language::Dutch) != outcomeMessage(outcome, Language::English));
    }
    for (const auto kind :
         {ConfirmKind::UnknownHostKey, ConfirmKind::UntrustedCertificate, ConfirmKind::ClearTextPassword})
        for (const auto language : {Language::Dutch, Language::English}) {
            const std::string text =
                confirmationQuestion({kind, "host.example", 22, "ssh-ed25519", "SHA256:x"}, language);
            QVERIFY2(text.find("host.example") != std::string::npos && text.find('{') == std::string::npos,
                     text.c_str());
        }
}

QTEST_APPLESS_MAIN(TestPublishParts)
#include "test_publish_parts.moc"
