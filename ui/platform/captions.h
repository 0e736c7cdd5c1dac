/*
 * Reads and writes a control's visible text by trying label, button and group box in turn, since
 * these Qt classes share no text method.
 */
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace vantrel::ui {

// Writes the Caption of a label, button, check box, option button or frame.
inline bool setCaption(QWidget *control, const QString &text)
{
    // A failed cast gives null, so an unsupported or null control falls through to false.
    if (auto *l = qobject_cast<QLabel *>(control))
        l->setText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(control))
        b->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(control))
        g->setTitle(text);
    else
        return false;
    return true;
}

inline QString caption(const QWidget *control)
{
    if (auto *l = qobject_cast<const QLabel *>(control))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(control))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(control))
        return g->title();
    // Looks the same as an empty caption to isEmpty().
    return {};
}

} // namespace vantrel::ui
