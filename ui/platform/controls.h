#pragma once

#include "ui/platform/layout.h"
#include "ui/platform/twips.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

namespace vantrel::ui {

// Creates one designed control of `window` inside `container`: its designer name as
// objectName, its designed place and size. The caption is the caller's to set.
template <class T> T *addControl(QWidget *container, const layout::Window &window, const char *name)
{
    const layout::Control &designed = window.control(name);
    auto *control = new T(container);
    control->setObjectName(QString::fromLatin1(designed.name));
    place(control, designed.rect);
    return control;
}

// Labels read from the top left and wrap at blanks within their own width.
inline QLabel *addLabel(QWidget *container, const layout::Window &window, const char *name)
{
    auto *label = addControl<QLabel>(container, window, name);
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

} // namespace vantrel::ui
