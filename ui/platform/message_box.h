#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vantrel::ui {

// Every message of the program goes through here: a box with only OK and no icon.
// Tests install a sink so that nothing blocks on a modal dialog.
void showMessage(QWidget *parent, const QString &text);

using MessageSink = std::function<void(QWidget *parent, const QString &text)>;
// Returns the sink it replaces; an empty sink restores the real message box.
MessageSink setMessageSink(MessageSink sink);

// A question the program asks before it does something that cannot be undone: the answers
// it offers, each with its caption in the author's language, the first one the default.
// Closing the box without a choice gives the last answer, which is always the one that
// changes nothing.
enum class Answer { Save, Discard, Cancel, Overwrite };
struct Choice {
    Answer answer;
    QString caption;
};
Answer askQuestion(QWidget *parent, const QString &text, const std::vector<Choice> &choices);

// Tests answer the questions instead of a person: the sink sees the question and the answers.
using QuestionSink = std::function<Answer(QWidget *parent, const QString &text, const std::vector<Choice> &choices)>;
QuestionSink setQuestionSink(QuestionSink sink);

} // namespace vantrel::ui
