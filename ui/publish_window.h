#pragma once

#include "generator/language.h"
#include "publish/publisher.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QThread;

namespace vantrel::ui {

// Puts a saved script on the author's site and checks it there: the target (remembered per
// script in the program's own settings, never a password), Publish with a progress bar and
// Cancel, Verify's checklist and a test message. The work runs on a thread of its own; the
// author confirms host keys, certificates and plain FTP here, and gives the password each time.
class PublishWindow : public QDialog {
    Q_OBJECT
public:
    PublishWindow(const QString &scriptPath, Language language, const QString &testAddress, QWidget *parent = nullptr);
    ~PublishWindow() override;

    // The target as the fields give it.
    publish::Target target() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void buildControls();
    void writeCaptions();
    void loadTarget();
    void storeTarget() const;
    void followProtocol();

    void publishScript();
    void verifyScript();
    void sendTestMessage();

    // Runs the job on the worker thread; its text then shows in the result box.
    void runInBackground(std::function<QString()> job);
    void jobFinished(const QString &text);
    bool working() const;

    // Asked on the window's thread, for a worker waiting on the answer.
    bool confirmOnWindowThread(const publish::Confirmation &confirmation);
    void showProgress(std::uint64_t sent, std::uint64_t total);
    // Asks for a secret; false when the author cancelled.
    bool askSecret(const QString &question, QString &secret);

    QString scriptPath_;
    Language language_;
    std::atomic<bool> cancelRequested_{false};
    std::unique_ptr<QThread> worker_;
    bool closeWhenDone_ = false;

    QComboBox *protocol_ = nullptr;
    QLineEdit *host_ = nullptr;
    QSpinBox *port_ = nullptr;
    QLineEdit *user_ = nullptr;
    QLineEdit *remoteFolder_ = nullptr;
    QComboBox *sshLogin_ = nullptr;
    QLineEdit *keyFile_ = nullptr;
    QLineEdit *scriptUrl_ = nullptr;
    QLineEdit *testAddress_ = nullptr;
    QPushButton *publishButton_ = nullptr;
    QPushButton *verifyButton_ = nullptr;
    QPushButton *testMessageButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPlainTextEdit *result_ = nullptr;
};

} // namespace vantrel::ui
