#pragma once

#include "ui/platform/captions.h"
#include "ui/platform/layout.h"
#include "ui/platform/twips.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace vantrel::ui {

// Whether a widget is what a row of that kind makes.
inline bool isOfKind(const QWidget *control, layout::Kind kind)
{
    switch (kind) {
    case layout::Kind::Label:
    case layout::Kind::Picture: return qobject_cast<const QLabel *>(control);
    case layout::Kind::Field: return qobject_cast<const QLineEdit *>(control);
    case layout::Kind::CheckBox: return qobject_cast<const QCheckBox *>(control);
    case layout::Kind::OptionButton: return qobject_cast<const QRadioButton *>(control);
    case layout::Kind::Button: return qobject_cast<const QPushButton *>(control);
    case layout::Kind::Frame: return qobject_cast<const QGroupBox *>(control);
    case layout::Kind::TextBox: return qobject_cast<const QPlainTextEdit *>(control);
    case layout::Kind::TabStrip: return control->inherits("vantrel::ui::TabStrip");
    }
    return false;
}

// Creates one designed control of `window` inside `container`: its designer name as
// objectName, its designed place and size, and the name its row gives it for assistive
// technology. The caption is the caller's to set.
template <class T> T *addControl(QWidget *container, const layout::Window &window, const char *name)
{
    const layout::Control &designed = window.control(name);
    auto *control = new T(container);
    if (!isOfKind(control, designed.kind))
        throw std::logic_error(std::string(window.name) + "'s " + designed.name + " is of another kind");
    control->setObjectName(QString::fromLatin1(designed.name));
    place(control, designed.rect);
    if (designed.facts.accessibleName)
        control->setAccessibleName(QString::fromUtf8(designed.facts.accessibleName));
    return control;
}

// Labels read from the top left and wrap at blanks within their own width.
template <class T = QLabel> T *addLabel(QWidget *container, const layout::Window &window, const char *name)
{
    auto *label = addControl<T>(container, window, name);
    label->setText(QString::fromUtf8(window.control(name).text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// A window's fixed client area: the layout never reacts to a change of size.
inline void setClientArea(QWidget *window, const layout::Window &designed)
{
    window->setObjectName(QString::fromLatin1(designed.name));
    window->setWindowTitle(QString::fromUtf8(designed.caption));
    window->setFixedSize(toPixels(designed.clientWidth, designed.clientHeight));
}

// Writes the English caption of every row that has one into the control of that name,
// looked up by `find` in the window's own controls. A row's control that is missing or
// has no caption is a fault of the table.
template <class Find> void applyEnglishCaptions(const layout::Window &window, Find find)
{
    for (const layout::Control &row : window.controls) {
        if (!row.facts.english)
            continue;
        QWidget *control = find(row.name);
        if (!control || !setCaption(control, QString::fromUtf8(row.facts.english)))
            throw std::logic_error(std::string(window.name) + " has no caption on " + row.name);
    }
}

} // namespace vantrel::ui
