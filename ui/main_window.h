#pragma once

#include "generator/form_values.h"
#include "generator/language.h"
#include "generator/settings.h"
#include "generator/template_set.h"
#include "ui/layout_tables.h"
#include "ui/platform/window_registry.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <array>
#include <bitset>
#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vantrel::ui {

class RichTextBox;
class TabStrip;

// Form1, the working window: three tabs of fields, the page header and footer,
// the hidden working copy of the script template, Save and the menu bar.
// Every control is built from its row of the layout table, which tells its kind, place,
// texts, looks and what it is bound to, and carries its designer name; the order of the
// table's rows decides nothing.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WindowRegistry &registry, const layout::Window &design = layout::kMainWindow);

    // Runs once, before the window is first shown: reads the templates.
    void load();

    // The English switch: writes the English captions of the design's rows and tabs that
    // have one, before the window is first shown.
    void writeEnglishCaptions();

    // The language the author chose: English once the English switch has run. The registry
    // keeps it, for the windows made later.
    Language language() const { return registry_.language(); }

    // Open: fills every field from a saved script and marks nothing as changed; a script
    // that cannot be read gets a message naming the line, and nothing changes. Unsaved
    // changes are asked about first. True when the script was opened.
    bool openScript(const QString &path);
    // The script the fields came from or were last saved to; empty before the first.
    const QString &currentScript() const { return currentScript_; }
    // Whether the fields differ from what was last opened, saved or loaded.
    bool hasUnsavedChanges() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The steps of building the controls, in this order.
    void createControls(const layout::Window &design);
    void applyDesignedLooks(const layout::Window &design);
    void setFocusOrder();
    void nameControls(const layout::Window &design);
    void connectControls();
    void buildMenu();
    void buildScriptMenu(QMenu *menu, QAction *before);
    void writeScriptMenuCaptions();
    void listRecentScripts();

    // A row's control as the member its part names, and as a reader for the Save.
    void bindPart(layout::Part part, QWidget *w, const char *name);
    void bindValue(const layout::Binding &value, QWidget *w, const char *name);
    QWidget *named(const char *name) const;

    // True when the script was written.
    bool save();
    void chooseScriptToOpen();
    // Asks about unsaved changes; true when the caller may go on (saved or discarded).
    bool mayDiscardChanges();
    void exitAsked();
    // The fields as a Save reads them, and written from values (Open, the English defaults).
    FormValues currentValues() const;
    // The boxes that show a template slot are written only with `withTemplateBoxes`.
    void showValues(const FormValues &values, bool withTemplateBoxes);
    void writeNotes();
    // Puts the focus on the control of a refused setting, with its tab in view.
    void focusOnSetting(const Setting *setting);
    // Where a Save writes: beside the script opened or last saved, else the program folder.
    QString scriptFolder() const;
    // Opens the Publish window for the script the last Save wrote.
    void publishSavedScript();
    void switchDefaults();
    void nameDefaultBoxes();
    void variableChanged();
    void replyChanged();
    void followReply();
    void headerLabelClicked();

    WindowRegistry &registry_;
    const layout::Window *design_;
    TemplateSet templates_;
    // Every control by its designer name; only the build looks names up.
    QHash<QString, QWidget *> controls_;

    // The controls the handlers touch, each bound by its row's part.
    std::bitset<static_cast<std::size_t>(layout::Part::Count)> boundParts_;
    TabStrip *tabs_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *defaultsSwitch_ = nullptr;
    QGroupBox *defaultHeaderFrame_ = nullptr;
    QGroupBox *defaultFooterFrame_ = nullptr;
    QCheckBox *variableRecipient_ = nullptr;
    QCheckBox *reply_ = nullptr;
    QLineEdit *replySubject_ = nullptr;
    QLineEdit *replyMessage_ = nullptr;
    QLabel *headerLabel_ = nullptr;
    RichTextBox *editedHeader_ = nullptr;
    RichTextBox *workingCopy_ = nullptr;
    QLabel *footerLabel_ = nullptr;
    RichTextBox *defaultHeader_ = nullptr;
    RichTextBox *defaultFooter_ = nullptr;
    // The script the last Save wrote, and the recipient it was written with.
    QString savedScript_;
    QString savedRecipient_;
    // Shown when a Save runs out of memory; made beforehand in the author's language, so that
    // showing it needs none.
    QString outOfMemoryText_;
    void prepareOutOfMemoryText();
    // The box that shows each template slot.
    std::array<RichTextBox *, TemplateSet::SlotCount> templateBoxes_{};

    // One per bound control: the member of FormValues it shows, the tab that shows it, how a
    // Save reads its member of FormValues and how Open writes it back.
    struct BoundValue {
        layout::Binding value;
        QWidget *control;
        int tab;
        std::function<void(FormValues &)> read;
        std::function<void(const FormValues &)> write;
    };
    std::vector<BoundValue> boundValues_;
    // The control that shows a setting of the table.
    const BoundValue *controlOf(const Setting &setting) const;
    // The notes under the script's settings, each with the setting it explains.
    std::vector<std::pair<QLabel *, const Setting *>> notes_;

    // The author's document: the script the fields belong to, and the values it holds.
    QString currentScript_;
    FormValues unchangedValues_;
    QAction *openAction_ = nullptr;
    QMenu *recentMenu_ = nullptr;
};

} // namespace vantrel::ui
