/*
 * Shows messages and asks questions, each through its own static sink when one is installed and
 * otherwise through a modal QMessageBox. Both setters swap the new sink in and hand back the old
 * one, so a caller can restore it later.
 */
#include "ui/platform/message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantrel::ui {

namespace {
MessageSink &sink()
{
    static MessageSink s;
    return s;
}

QuestionSink &questionSink()
{
    static QuestionSink s;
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

Answer askQuestion(QWidget *parent, const QString &text, const std::vector<Choice> &choices)
{
    if (questionSink())
        return questionSink()(parent, text, choices);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vantrel"), text, QMessageBox::NoButton, parent);
    // clickedButton() tells only which button was pressed, so each is kept with its answer.
    std::vector<std::pair<QPushButton *, Answer>> buttons;
    for (const Choice &c : choices) {
        // The last choice changes nothing: it is what Escape and the close button give.
        const bool keeps = &c == &choices.back();
        // With Save, Discard and Cancel, only Cancel gets the reject role and Escape, and Save
        // becomes the default. A single choice is both default and escape button.
        QPushButton *b = box.addButton(c.caption, keeps ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        buttons.emplace_back(b, c.answer);
        if (keeps)
            box.setEscapeButton(b);
    }
    if (!buttons.empty())
        box.setDefaultButton(buttons.front().first);
    box.exec();
    for (const auto &[button, answer] : buttons)
        if (box.clickedButton() == button)
            return answer;
    // Reached when none of the listed buttons was clicked; an empty list gives Cancel.
    return choices.empty() ? Answer::Cancel : choices.back().answer;
}

QuestionSink setQuestionSink(QuestionSink s)
{
    std::swap(questionSink(), s);
    return s;
}

} // namespace vantrel::ui
