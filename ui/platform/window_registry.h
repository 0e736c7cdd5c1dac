#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <typeindex>

namespace vantrel::ui {

// Keeps at most one instance of each window and the lifecycle rules the windows rely on:
//  - touch<W>() creates an absent window hidden and runs its Load once;
//  - show<W>() touches it, then displays it and brings it to the front (no second Load);
//  - closing a window destroys it with its controls (WA_DeleteOnClose), so the next
//    touch starts again from the designed state;
//  - the program ends when the last shown window closes (Qt's quitOnLastWindowClosed);
//    a window that exists only hidden never keeps it running;
//  - exitProgram() ends it at once, whatever is open.
// A window class W is constructed as W(WindowRegistry&) and has a `void Load()`.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    explicit WindowRegistry(QString programFolder, QObject *parent = nullptr)
        : QObject(parent), programFolder_(std::move(programFolder))
    {
    }
    ~WindowRegistry() override { destroyAll(); }

    // The folder of the program's files; every file operation goes through it.
    const QString &programFolder() const { return programFolder_; }

    template <class W> W *find() const
    {
        auto it = windows_.find(std::type_index(typeid(W)));
        return it == windows_.end() ? nullptr : static_cast<W *>(it->second.data());
    }

    template <class W> W *touch()
    {
        if (W *existing = find<W>())
            return existing;
        auto *w = new W(*this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        windows_[std::type_index(typeid(W))] = w;
        w->Load();
        return w;
    }

    template <class W> W *show()
    {
        W *w = touch<W>();
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }

    // Ends the program at once: every window goes, and the event loop is left.
    // Deletion is deferred because the caller is usually a slot of one of them.
    void exitProgram()
    {
        for (auto &[type, w] : windows_) {
            if (w) {
                w->hide();
                w->deleteLater();
            }
        }
        windows_.clear();
        emit exitRequested();
        QCoreApplication::exit(0);
    }

signals:
    void exitRequested();

private:
    void destroyAll()
    {
        for (auto &[type, w] : windows_)
            delete w.data();
        windows_.clear();
    }

    QString programFolder_;
    std::map<std::type_index, QPointer<QWidget>> windows_;
};

} // namespace vantrel::ui
