/*
 * Uploads one script to a site, checks it there and sends a test message, with the slow part of
 * each on a worker thread. A button's handler stores the fields, copies what the job needs and
 * asks for a secret where one is due, all on the window's thread, then passes a job to
 * runInBackground. The job's text returns as a queued call to jobFinished, which frees the thread
 * and gives the buttons back. cancelRequested_ is set on the window's thread and polled by the
 * job; a non-null worker_ means work is running and holds the window open.
 */
#include "ui/publish_window.h"

#include "publish/test_message.h"
#include "publish/verify.h"
#include "ui/platform/program_settings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace vantrel::ui {

namespace {

// The values serve as indexes into kCaptions, so a new entry needs its row at the same position.
// Outcome must stay last, as captionsInOrder derives the expected number of rows from it.
enum class Caption {
    Title,
    Protocol,
    Host,
    Port,
    UsualPort,
    User,
    RemoteFolder,
    SshLogin,
    KeyFile,
    ScriptUrl,
    TestAddress,
    Publish,
    Verify,
    TestMessage,
    Cancel,
    Close,
    LoginPassword,
    LoginKeyFile,
    LoginAgent,
    PasswordQuestion,
    PassphraseQuestion,
    NoScriptUrl,
    NoTestAddress,
    Publishing,
    Verifying,
    SendingTestMessage,
    Outcome,
};

// The object name ties a text to its widget: buildControls gives it to the control and
// writeCaptions finds the control by it. Rows with a null name are texts that the code fetches
// through caption() itself. An ampersand marks the shortcut key.
struct CaptionRow {
    Caption which;
    const char *objectName; // of the control it names, where it names one
    const char *dutch;
    const char *english;
};

// Every text of the window, in the order of Caption.
constexpr std::array kCaptions{
    CaptionRow{Caption::Title, "frmPublish", "Publiceren", "Publish"},
    CaptionRow{Caption::Protocol, "cboProtocol", "&Protocol:", "&Protocol:"},
    CaptionRow{Caption::Host, "txtHost", "&Server:", "&Server:"},
    CaptionRow{Caption::Port, "txtPort", "P&oort:", "P&ort:"},
    CaptionRow{Caption::UsualPort, nullptr, "gebruikelijk", "usual"},
    CaptionRow{Caption::User, "txtUser", "&Gebruiker:", "&User:"},
    CaptionRow{Caption::RemoteFolder, "txtFolder", "&Map op de server:", "&Folder on the server:"},
    CaptionRow{Caption::SshLogin, "cboLogin", "&Aanmelden met:", "&Log in with:"},
    CaptionRow{Caption::KeyFile, "txtKeyFile", "Sleutel&bestand:", "&Key file:"},
    CaptionRow{Caption::ScriptUrl, "txtScriptUrl", "&Webadres van het script:", "&Web address of the script:"},
    CaptionRow{Caption::TestAddress, "txtTestAddress",
               "&E-mailadres voor het testbericht:", "&E-mail address for the test message:"},
    CaptionRow{Caption::Publish, "cmdPublish", "P&ubliceren", "P&ublish"},
    CaptionRow{Caption::Verify, "cmdVerify", "&Controleren", "&Verify"},
    CaptionRow{Caption::TestMessage, "cmdTestMessage", "&Testbericht", "&Test message"},
    CaptionRow{Caption::Cancel, "cmdCancel", "&Afbreken", "Ca&ncel"},
    CaptionRow{Caption::Close, "cmdClose", "Slu&iten", "&Close"},
    CaptionRow{Caption::LoginPassword, nullptr, "wachtwoord", "password"},
    CaptionRow{Caption::LoginKeyFile, nullptr, "sleutelbestand", "key file"},
    CaptionRow{Caption::LoginAgent, nullptr, "SSH-agent", "SSH agent"},
    CaptionRow{Caption::PasswordQuestion, nullptr,
               "Wachtwoord van %1 op %2 (wordt niet bewaard):", "Password of %1 on %2 (not kept):"},
    CaptionRow{Caption::PassphraseQuestion, nullptr,
               "Wachtwoordzin van het sleutelbestand (leeg als het er geen heeft):",
               "Passphrase of the key file (empty when it has none):"},
    CaptionRow{Caption::NoScriptUrl, nullptr, "Vul eerst het webadres van het script in.",
               "Fill in the web address of the script first."},
    CaptionRow{Caption::NoTestAddress, nullptr, "Vul eerst het e-mailadres voor het testbericht in.",
               "Fill in the e-mail address for the test message first."},
    CaptionRow{Caption::Publishing, nullptr, "Bezig met publiceren...", "Publishing..."},
    CaptionRow{Caption::Verifying, nullptr, "Bezig met controleren...", "Verifying..."},
    CaptionRow{Caption::SendingTestMessage, nullptr, "Het testbericht gaat, na een pauze zoals een mens die neemt...",
               "The test message goes, after a pause such as a person takes..."},
    CaptionRow{Caption::Outcome, "txtResult", "Uitkomst", "Outcome"},
};

// Runs at compile time, so that row() can index the table without a search.
constexpr bool captionsInOrder()
{
    for (std::size_t i = 0; i < kCaptions.size(); ++i)
        if (static_cast<std::size_t>(kCaptions[i].which) != i)
            return false;
    // The loop cannot notice rows missing at the end; the size can. Outcome is 26, so 27 rows are
    // required.
    return kCaptions.size() == static_cast<std::size_t>(Caption::Outcome) + 1;
}
static_assert(captionsInOrder(), "kCaptions must list every Caption in its order");

const CaptionRow &row(Caption which) { return kCaptions[static_cast<std::size_t>(which)]; }

// The literals hold UTF-8, hence fromUtf8. Placeholders such as %1 are left for the caller to fill
// in.
QString caption(Caption which, Language language)
{
    return QString::fromUtf8(language == Language::Dutch ? row(which).dutch : row(which).english);
}

// Turns a label into a name for screen readers: "&Server:" becomes "Server".
QString plain(QString text) { return text.remove(QLatin1Char('&')).remove(QLatin1Char(':')); }

// The protocols and SSH logins in the order their lists show them.
constexpr std::array kProtocols{std::pair{publish::Protocol::Sftp, "SFTP"},
                                std::pair{publish::Protocol::Ftps, "FTPS (FTP met TLS / FTP with TLS)"},
                                std::pair{publish::Protocol::Ftp, "FTP"}};
// Captions instead of texts, as these names depend on the language. writeCaptions matches list
// items to these rows by position, so the list must be filled in this same order.
constexpr std::array kLogins{std::pair{publish::SshLogin::Password, Caption::LoginPassword},
                             std::pair{publish::SshLogin::KeyFile, Caption::LoginKeyFile},
                             std::pair{publish::SshLogin::Agent, Caption::LoginAgent}};

// The settings group of one script: its absolute path, hashed, as INI keys cannot hold it.
QString settingsGroup(const QString &scriptPath)
{
    // Made absolute first, so a relative and a full path to one script give the same group. A
    // script that is moved or renamed starts with a new, empty group.
    const QByteArray path = QFileInfo(scriptPath).absoluteFilePath().toUtf8();
    // The first 16 hex digits are 64 bits of the hash, which makes a name of 24 characters with
    // the prefix. Changing the prefix, the hash or the length would orphan the targets already
    // stored.
    return QStringLiteral("publish-") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
}

std::string text(const QLineEdit *field) { return field->text().trimmed().toStdString(); }

} // namespace

PublishWindow::PublishWindow(const QString &scriptPath, Language language, const QString &testAddress, QWidget *parent)
    : QDialog(parent), scriptPath_(scriptPath), language_(language)
{
    // Must come first: the calls after it use the control pointers, which are null until then.
    buildControls();
    writeCaptions();
    loadTarget();
    // The address passed in is only a default; one stored for this script wins.
    if (testAddress_->text().isEmpty())
        testAddress_->setText(testAddress);
    // Called explicitly, because loading an index equal to the current one emits no signal and
    // would leave the SSH fields in the wrong state.
    followProtocol();
}

PublishWindow::~PublishWindow()
{
    // The window closes only when no work runs; this is for the program's own end.
    cancelRequested_ = true;
    // The job reaches this object's members through its captured pointer, so they must outlive it,
    // and a QThread may not be destroyed while it runs.
    if (worker_)
        worker_->wait();
}

void PublishWindow::buildControls()
{
    // Gives a control the object name from its caption row, without which writeCaptions would not
    // find it, and makes the window its owner.
    const auto make = [this](auto *widget, Caption which) {
        widget->setObjectName(QString::fromLatin1(row(which).objectName));
        widget->setParent(this);
        return widget;
    };
    protocol_ = make(new QComboBox, Caption::Protocol);
    // The enum value travels as item data, so reading and restoring a choice does not depend on
    // its place in the list.
    for (const auto &[value, name] : kProtocols)
        protocol_->addItem(QString::fromUtf8(name), static_cast<int>(value));
    host_ = make(new QLineEdit, Caption::Host);
    port_ = make(new QSpinBox, Caption::Port);
    // Zero is the minimum on purpose: a spin box shows its special text there, which writeCaptions
    // sets to "usual".
    port_->setRange(0, 65535);
    user_ = make(new QLineEdit, Caption::User);
    remoteFolder_ = make(new QLineEdit, Caption::RemoteFolder);
    sshLogin_ = make(new QComboBox, Caption::SshLogin);
    // Added without text; writeCaptions fills in the names in the window's language.
    for (const auto &[value, name] : kLogins)
        sshLogin_->addItem(QString(), static_cast<int>(value));
    keyFile_ = make(new QLineEdit, Caption::KeyFile);
    scriptUrl_ = make(new QLineEdit, Caption::ScriptUrl);
    testAddress_ = make(new QLineEdit, Caption::TestAddress);
    publishButton_ = make(new QPushButton, Caption::Publish);
    verifyButton_ = make(new QPushButton, Caption::Verify);
    testMessageButton_ = make(new QPushButton, Caption::TestMessage);
    cancelButton_ = make(new QPushButton, Caption::Cancel);
    closeButton_ = make(new QPushButton, Caption::Close);
    // Cancel is enabled only while a job runs, the reverse of the other buttons.
    cancelButton_->setEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("barProgress"));
    // Counted in thousandths, the scale showProgress computes in.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    result_ = new QPlainTextEdit(this);
    result_->setObjectName(QString::fromLatin1(row(Caption::Outcome).objectName));
    result_->setReadOnly(true);
    result_->setMinimumSize(520, 180);

    auto *form = new QFormLayout;
    for (const auto &[which, field] :
         std::initializer_list<std::pair<Caption, QWidget *>>{{Caption::Protocol, protocol_},
                                                              {Caption::Host, host_},
                                                              {Caption::Port, port_},
                                                              {Caption::User, user_},
                                                              {Caption::RemoteFolder, remoteFolder_},
                                                              {Caption::SshLogin, sshLogin_},
                                                              {Caption::KeyFile, keyFile_},
                                                              {Caption::ScriptUrl, scriptUrl_},
                                                              {Caption::TestAddress, testAddress_}}) {
        auto *label = new QLabel(this);
        // Drops the three-letter prefix, so "txtHost" gets the label "lblHost". writeCaptions
        // builds the same name to find it.
        label->setObjectName(QStringLiteral("lbl") + field->objectName().mid(3));
        // The buddy makes the label's shortcut key move the focus to its field.
        label->setBuddy(field);
        form->addRow(label, field);
    }
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {publishButton_, verifyButton_, testMessageButton_, cancelButton_})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(closeButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    layout->addWidget(result_);

    // Both lists lead to followProtocol, since the key file field depends on the two choices
    // together.
    connect(protocol_, &QComboBox::currentIndexChanged, this, &PublishWindow::followProtocol);
    connect(sshLogin_, &QComboBox::currentIndexChanged, this, &PublishWindow::followProtocol);
    connect(publishButton_, &QPushButton::clicked, this, &PublishWindow::publishScript);
    connect(verifyButton_, &QPushButton::clicked, this, &PublishWindow::verifyScript);
    connect(testMessageButton_, &QPushButton::clicked, this, &PublishWindow::sendTestMessage);
    // Only raises the flag. The buttons stay as they are until the job has noticed it and
    // jobFinished runs.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
    connect(closeButton_, &QPushButton::clicked, this, &PublishWindow::close);
}

// Walks the table and finds each widget by name, so it must run after buildControls. "cmdPublish"
// is found as a button and takes its text directly; "txtHost" is no button, so the text goes to
// "lblHost" and, stripped, to the field's accessible name.
void PublishWindow::writeCaptions()
{
    setObjectName(QString::fromLatin1(row(Caption::Title).objectName));
    setWindowTitle(caption(Caption::Title, language_) + QStringLiteral(": ") + QFileInfo(scriptPath_).fileName());
    for (const CaptionRow &entry : kCaptions) {
        if (entry.objectName == nullptr || entry.which == Caption::Title)
            continue;
        const QString name = QString::fromLatin1(entry.objectName);
        const QString text = caption(entry.which, language_);
        if (auto *button = findChild<QPushButton *>(name)) {
            button->setText(text);
        } else if (auto *label = findChild<QLabel *>(QStringLiteral("lbl") + name.mid(3))) {
            label->setText(text);
            if (QWidget *field = findChild<QWidget *>(name))
                field->setAccessibleName(plain(text));
        }
    }
    port_->setSpecialValueText(caption(Caption::UsualPort, language_));
    // The result box has neither a button nor a label of its own, so the loop above passes it by
    // and its accessible name is set here.
    result_->setAccessibleName(caption(Caption::Outcome, language_));
    for (int i = 0; i < sshLogin_->count(); ++i)
        sshLogin_->setItemText(i, caption(kLogins[static_cast<std::size_t>(i)].second, language_));
}

// Disabling a field does not clear it: its value is still stored and still part of target(), and
// returns to use when the author switches back to SFTP.
void PublishWindow::followProtocol()
{
    const bool sftp = protocol_->currentData().toInt() == static_cast<int>(publish::Protocol::Sftp);
    sshLogin_->setEnabled(sftp);
    keyFile_->setEnabled(sftp && sshLogin_->currentData().toInt() == static_cast<int>(publish::SshLogin::KeyFile));
}

// Reads widgets, so it belongs on the window's thread; a job gets the returned copy. Text is
// trimmed, and a port of 0, shown as "usual", is passed on as 0.
publish::Target PublishWindow::target() const
{
    publish::Target target;
    target.protocol = static_cast<publish::Protocol>(protocol_->currentData().toInt());
    target.host = text(host_);
    target.port = port_->value();
    target.user = text(user_);
    target.remoteFolder = text(remoteFolder_);
    target.sshLogin = static_cast<publish::SshLogin>(sshLogin_->currentData().toInt());
    target.keyFile = text(keyFile_);
    target.scriptUrl = text(scriptUrl_);
    return target;
}

void PublishWindow::loadTarget()
{
    const auto settings = openProgramSettings();
    settings->beginGroup(settingsGroup(scriptPath_));
    // An absent setting reads as 0. When no item carries the stored value, findData gives -1 and
    // max turns that into the first item. The stored number is the enum's own, so renumbering the
    // enum would change what existing settings mean.
    protocol_->setCurrentIndex(std::max(0, protocol_->findData(settings->value(QStringLiteral("protocol")).toInt())));
    host_->setText(settings->value(QStringLiteral("host")).toString());
    // Absent reads as 0, which shows as the usual port.
    port_->setValue(settings->value(QStringLiteral("port")).toInt());
    user_->setText(settings->value(QStringLiteral("user")).toString());
    remoteFolder_->setText(settings->value(QStringLiteral("folder")).toString());
    sshLogin_->setCurrentIndex(std::max(0, sshLogin_->findData(settings->value(QStringLiteral("login")).toInt())));
    keyFile_->setText(settings->value(QStringLiteral("key_file")).toString());
    scriptUrl_->setText(settings->value(QStringLiteral("script_url")).toString());
    testAddress_->setText(settings->value(QStringLiteral("test_address")).toString());
}

void PublishWindow::storeTarget() const
{
    // Everything but the password, which is asked for each time.
    const auto settings = openProgramSettings();
    settings->beginGroup(settingsGroup(scriptPath_));
    // The group's name is a hash and cannot be turned back into a path, so the path is written
    // beside the values. loadTarget does not read it.
    settings->setValue(QStringLiteral("script"), QFileInfo(scriptPath_).absoluteFilePath());
    settings->setValue(QStringLiteral("protocol"), protocol_->currentData().toInt());
    settings->setValue(QStringLiteral("host"), host_->text().trimmed());
    settings->setValue(QStringLiteral("port"), port_->value());
    settings->setValue(QStringLiteral("user"), user_->text().trimmed());
    settings->setValue(QStringLiteral("folder"), remoteFolder_->text().trimmed());
    settings->setValue(QStringLiteral("login"), sshLogin_->currentData().toInt());
    settings->setValue(QStringLiteral("key_file"), keyFile_->text().trimmed());
    settings->setValue(QStringLiteral("script_url"), scriptUrl_->text().trimmed());
    settings->setValue(QStringLiteral("test_address"), testAddress_->text().trimmed());
}

// The result tells cancelling apart from an empty answer: OK on an empty field returns true with
// an empty secret, which is how a key file without a passphrase is answered.
bool PublishWindow::askSecret(const QString &question, QString &secret)
{
    bool given = false;
    secret = QInputDialog::getText(this, windowTitle(), question, QLineEdit::Password, QString(), &given);
    return given;
}

void PublishWindow::publishScript()
{
    // Taken before the questions below, so the prompt and the upload use the same target.
    const publish::Target where = target();
    // Stored before the secret is asked, so the fields are remembered even when the author cancels
    // the question.
    storeTarget();
    publish::Secrets secrets;
    QString secret;
    // FTP and FTPS log in with a password whatever the SSH list says, as that list counts for SFTP
    // alone. SFTP through an agent needs neither question, and both secrets stay empty.
    const bool passwordLogin =
        where.protocol != publish::Protocol::Sftp || where.sshLogin == publish::SshLogin::Password;
    if (passwordLogin) {
        const QString question = caption(Caption::PasswordQuestion, language_)
                                     .replace(QStringLiteral("%1"), QString::fromStdString(where.user))
                                     .replace(QStringLiteral("%2"), QString::fromStdString(where.host));
        if (!askSecret(question, secret))
            return;
        secrets.password = secret.toStdString();
    } else if (where.sshLogin == publish::SshLogin::KeyFile) {
        if (!askSecret(caption(Caption::PassphraseQuestion, language_), secret))
            return;
        secrets.keyPassphrase = secret.toStdString();
    }
    result_->setPlainText(caption(Caption::Publishing, language_));
    const std::string localFile = QDir::toNativeSeparators(scriptPath_).toStdString();
    const std::string knownHosts = knownHostsPath().toStdString();
    QDir().mkpath(programSettingsFolder());
    const Language language = language_;
    // Everything is captured by value, as this method returns while the job still runs. The job
    // must not touch a widget; what it has to show goes through the callbacks or its returned
    // text.
    runInBackground([this, where, secrets, localFile, knownHosts, language] {
        publish::Callbacks callbacks;
        // Called on the worker, which stands still until the author has answered.
        callbacks.confirm = [this](const publish::Confirmation &c) { return confirmOnWindowThread(c); };
        callbacks.progress = [this](std::uint64_t sent, std::uint64_t total) {
            // Queued, so the upload does not wait for the bar to be drawn and the widget is
            // touched on its own thread.
            QMetaObject::invokeMethod(
                this, [this, sent, total] { showProgress(sent, total); }, Qt::QueuedConnection);
        };
        callbacks.cancelRequested = [this] { return cancelRequested_.load(); };
        const publish::Outcome outcome = publish::publishScript(localFile, where, secrets, knownHosts, callbacks);
        // The outcome comes first and the checklist follows after a blank line. A failed publish,
        // or one without a web address, shows the outcome alone. The check polls the same cancel
        // flag as the upload.
        std::string shown = publish::outcomeMessage(outcome, language);
        // Published with its address known: whether it works there follows at once.
        if (outcome.published() && !where.scriptUrl.empty())
            shown += "\n\n" +
                     publish::reportText(publish::verifyScript(where.scriptUrl, language, &cancelRequested_), language);
        return QString::fromStdString(shown);
    });
}

void PublishWindow::verifyScript()
{
    storeTarget();
    const std::string url = text(scriptUrl_);
    // Returns before any job starts, so the buttons need no restoring.
    if (url.empty()) {
        result_->setPlainText(caption(Caption::NoScriptUrl, language_));
        return;
    }
    result_->setPlainText(caption(Caption::Verifying, language_));
    const Language language = language_;
    runInBackground([this, url, language] {
        return QString::fromStdString(
            publish::reportText(publish::verifyScript(url, language, &cancelRequested_), language));
    });
}

void PublishWindow::sendTestMessage()
{
    storeTarget();
    const std::string url = text(scriptUrl_);
    const std::string address = text(testAddress_);
    if (url.empty() || address.empty()) {
        // With both fields empty the web address is asked for first; the test address is named
        // once that is filled in.
        result_->setPlainText(caption(url.empty() ? Caption::NoScriptUrl : Caption::NoTestAddress, language_));
        return;
    }
    result_->setPlainText(caption(Caption::SendingTestMessage, language_));
    const Language language = language_;
    runInBackground([this, url, address, language] {
        return QString::fromStdString(publish::sendTestMessage(url, address, language, &cancelRequested_).summary);
    });
}

// Must be called on the window's thread with no job running, since replacing worker_ would destroy
// a live thread. Disabling the three starting buttons keeps to that until jobFinished.
void PublishWindow::runInBackground(std::function<QString()> job)
{
    // Cleared before the thread starts; a flag left from an earlier cancel would stop the new job
    // at once.
    cancelRequested_ = false;
    progress_->setValue(0);
    for (QPushButton *button : {publishButton_, verifyButton_, testMessageButton_, closeButton_})
        button->setEnabled(false);
    cancelButton_->setEnabled(true);
    worker_.reset(QThread::create([this, job = std::move(job)] {
        const QString shown = job();
        // The text is copied into a queued call, so jobFinished runs on the window's thread, after
        // the progress calls queued before it.
        QMetaObject::invokeMethod(
            this, [this, shown] { jobFinished(shown); }, Qt::QueuedConnection);
    }));
    worker_->start();
}

void PublishWindow::jobFinished(const QString &text)
{
    // The queued call can arrive while the thread is still returning from its function, and
    // deleting a QThread that runs is fatal.
    worker_->wait();
    // Must precede the close() below: closeEvent refuses as long as worker_ is set.
    worker_.reset();
    result_->setPlainText(text);
    for (QPushButton *button : {publishButton_, verifyButton_, testMessageButton_, closeButton_})
        button->setEnabled(true);
    cancelButton_->setEnabled(false);
    // Carries out a close that closeEvent put off while the job ran.
    if (closeWhenDone_)
        close();
}

// worker_ is set and cleared on the window's thread alone, so asking there needs no lock.
bool PublishWindow::working() const { return worker_ != nullptr; }

// For the worker only: a blocking queued call made from the window's own thread would wait for
// itself forever.
bool PublishWindow::confirmOnWindowThread(const publish::Confirmation &confirmation)
{
    const QString question = QString::fromStdString(publish::confirmationQuestion(confirmation, language_));
    bool accepted = false;
    // The lambda may hold references to these locals, because this call does not return until the
    // lambda has finished.
    QMetaObject::invokeMethod(
        this,
        [this, &question, &accepted] {
            QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
            box.setObjectName(QStringLiteral("msgConfirm"));
            // Enter refuses; accepting takes a deliberate Yes.
            box.setDefaultButton(QMessageBox::No);
            accepted = box.exec() == QMessageBox::Yes;
        },
        Qt::BlockingQueuedConnection);
    return accepted;
}

void PublishWindow::showProgress(std::uint64_t sent, std::uint64_t total)
{
    // A total of 0 leaves the bar alone and avoids dividing by zero. Multiplying first keeps the
    // fraction: 512 of 2048 gives 512000 / 2048 = 250. Capping sent at total keeps the value
    // within 1000.
    if (total > 0)
        progress_->setValue(static_cast<int>(std::min<std::uint64_t>(sent, total) * 1000 / total));
}

void PublishWindow::closeEvent(QCloseEvent *event)
{
    // A running publish stops first; the window closes once it has.
    if (working()) {
        cancelRequested_ = true;
        // Remembered for jobFinished, which calls close() again once worker_ is gone.
        closeWhenDone_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here without passing closeEvent. During a job it only cancels: closeWhenDone_
// stays unset, so the window remains open and shows the result.
void PublishWindow::reject()
{
    if (working()) {
        cancelRequested_ = true;
        return;
    }
    QDialog::reject();
}

} // namespace vantrel::ui
