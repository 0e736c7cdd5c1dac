#pragma once

#include <QWidget>

#include "template_set.h"

// A plain window that loads the templates and saves with the designed values;
// stands in until the real windows exist.
class PlaceholderWindow : public QWidget {
public:
    explicit PlaceholderWindow(QString programFolder, QWidget *parent = nullptr);

private:
    QString folder_;
    vantrel::TemplateSet templates_;
};
