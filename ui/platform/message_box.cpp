#include "ui/platform/message_box.h"

#include <QMessageBox>

namespace vantrel::ui {

namespace {
MessageSink &sink()
{
    static MessageSink s;
    return s;
}
} // namespace

void showMessage(QWidget *parent, const QString &text)
{
    if (sink()) {
        sink()(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vantrel"), text, QMessageBox::Ok, parent);
    box.exec();
}

MessageSink setMessageSink(MessageSink s)
{
    std::swap(sink(), s);
    return s;
}

} // namespace vantrel::ui
