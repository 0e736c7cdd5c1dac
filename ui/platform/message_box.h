#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::ui {

// Every message of the program goes through here: a box with only OK and no icon.
// Tests install a sink so that nothing blocks on a modal dialog.
void showMessage(QWidget *parent, const QString &text);

using MessageSink = std::function<void(QWidget *parent, const QString &text)>;
// Returns the sink it replaces; an empty sink restores the real message box.
MessageSink setMessageSink(MessageSink sink);

} // namespace vantrel::ui
