#pragma once

#include "template_set.h"
#include "window_registry.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel::ui {

class RichTextBox;
class TabStrip;

// Form1, the working window: three tabs of fields, the page header and footer,
// the hidden working copy of the script template, Save and the menu bar.
// Every control is built from the layout table and carries its designer name.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WindowRegistry &registry);

    // Runs once, before the window is first shown: reads the templates.
    void Load();

    // A control by its designer name, or nullptr.
    QWidget *control(const QString &name) const { return controls_.value(name); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenu();
    void LoadTemplates();
    RichTextBox *boxFor(TemplateSet::Slot slot) const;

    void save();
    void switchDefaults();
    void variableClicked();
    void replyClicked();
    void followReply();
    void headerLabelClicked();

    template <class W> W *typed(const char *name) const;

    WindowRegistry &registry_;
    TemplateSet templates_;
    QHash<QString, QWidget *> controls_;
};

} // namespace vantrel::ui
