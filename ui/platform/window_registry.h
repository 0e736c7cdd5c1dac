#pragma once

#include "generator/language.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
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
// A window class W is constructed as W(WindowRegistry&) and has a `void load()`.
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

    // The language the author chose at start-up, kept here for the whole run: a window made
    // later (the about window, a help window opened again) reads it when it is created, and
    // every message follows it.
    Language language() const { return language_; }
    void setLanguage(Language language) { language_ = language; }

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
        w->installEventFilter(this);
        windows_[std::type_index(typeid(W))] = w;
        w->load();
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
                w->removeEventFilter(this);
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

protected:
    // A closed window is only deleted later, from the event loop; until then it must
    // not be handed out again, or a quick close-and-reopen would show a dying window.
    // So the close is delivered here, and an accepted one takes the window off the list.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        watched->event(event);
        if (event->isAccepted())
            forget(watched);
        return true;
    }

private:
    void forget(QObject *window)
    {
        for (auto it = windows_.begin(); it != windows_.end(); ++it) {
            if (it->second == window) {
                window->removeEventFilter(this);
                windows_.erase(it);
                return;
            }
        }
    }

    void destroyAll()
    {
        auto windows = std::move(windows_);
        windows_.clear();
        for (auto &[type, w] : windows)
            delete w.data();
    }

    QString programFolder_;
    Language language_ = Language::Dutch;
    std::map<std::type_index, QPointer<QWidget>> windows_;
};

} // namespace vantrel::ui
