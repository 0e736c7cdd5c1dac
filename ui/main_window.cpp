#include "ui/main_window.h"

#include "generator/messages.h"
#include "generator/script_reader.h"
#include "generator/script_writer.h"
#include "generator/settings.h"
#include "ui/about_window.h"
#include "ui/document_texts.h"
#include "ui/help_window.h"
#include "ui/layout_tables.h"
#include "ui/messages.h"
#include "ui/pictures.h"
#include "ui/platform/captions.h"
#include "ui/platform/controls.h"
#include "ui/platform/file_chooser.h"
#include "ui/platform/line_field.h"
#include "ui/platform/message_box.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/twips.h"
#include "ui/publishing.h"
#include "ui/recent_scripts.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel::ui {

namespace {

// The switch's two captions are English in both interface languages.
constexpr const char *kShowingDefaults = "<< Changed";
constexpr const char *kShowingEdited = "Standard >>";

const QColor kLightGrey(192, 192, 192);
// The font of every control, and the smaller one of the templates as loaded.
constexpr qreal kFontPoints = 9.75;
constexpr qreal kAsLoadedFontPoints = 8.25;

QFont arial(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

// What a row's kind makes here, with its designed text; the window has no option buttons.
QWidget *makeControl(const layout::Window &design, const layout::Control &c, QWidget *parent)
{
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case layout::Kind::Label: {
        auto *label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case layout::Kind::Field: {
        auto *edit = new LineField(text, parent);
        edit->setCursorPosition(0);
        return edit;
    }
    case layout::Kind::CheckBox: return new QCheckBox(text, parent);
    case layout::Kind::Button: return new QPushButton(text, parent);
    case layout::Kind::Frame: {
        auto *frame = new QGroupBox(text, parent);
        // A frame hides what lies behind it.
        frame->setAutoFillBackground(true);
        return frame;
    }
    case layout::Kind::TextBox: return new RichTextBox(parent);
    case layout::Kind::Picture: {
        auto *picture = new QLabel(parent);
        picture->setPixmap(pictures::banner());
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    case layout::Kind::TabStrip: return new TabStrip(static_cast<int>(design.tabs.size()), parent);
    case layout::Kind::OptionButton: break;
    }
    throw std::logic_error(std::string("the main window makes no control like ") + c.name);
}

// The widget bound to a part must be of the class its handlers expect.
template <class W> void bindTo(W *&member, QWidget *w, const char *name)
{
    member = qobject_cast<W *>(w);
    if (!member)
        throw std::logic_error(std::string("the main window's ") + name + " is of another kind");
}

bool overlaps(const TwipsRect &a, const TwipsRect &b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// How many containers lie between a control and the window.
int depthOf(const layout::Window &design, const layout::Control &c)
{
    int depth = 0;
    for (std::string_view at = c.container; at != design.name; at = design.control(at).container)
        ++depth;
    return depth;
}

// The designed client area, grown where a control on the window itself reaches past its
// edge: the Save button ends 15 twips below the designed area and must be seen whole.
QSize clientAreaHolding(const layout::Window &design)
{
    QSize size = toPixels(design.clientWidth, design.clientHeight);
    for (const auto &c : design.controls)
        if (c.container == std::string_view(design.name))
            size = size.expandedTo(QSize(toPixels(c.rect).right() + 1, toPixels(c.rect).bottom() + 1));
    return size;
}

// The place of a template slot in the load order.
int loadStepOf(TemplateSet::Slot slot)
{
    const auto step =
        std::find_if(kLoadOrder.begin(), kLoadOrder.end(), [slot](const LoadStep &s) { return s.slot == slot; });
    return static_cast<int>(step - kLoadOrder.begin());
}

// Whether a control bound to that member shows the setting: its value, or (for the defaults
// of the header and footer and the designed recipient statement) the text it replaces.
bool shows(const Setting &setting, const layout::Binding &value)
{
    if (const auto *flag = std::get_if<bool FormValues::*>(&value))
        return setting.flag == *flag;
    if (const auto *text = std::get_if<std::string FormValues::*>(&value))
        return setting.text == *text || setting.searchField == *text;
    return false;
}

} // namespace

QWidget *MainWindow::named(const char *name) const
{
    QWidget *w = controls_.value(QString::fromLatin1(name));
    if (!w)
        throw std::logic_error(std::string("the main window lacks ") + name);
    return w;
}

MainWindow::MainWindow(WindowRegistry &registry, const layout::Window &design) : registry_(registry), design_(&design)
{
    setObjectName(QString::fromLatin1(design.name));
    setWindowTitle(QString::fromUtf8(design.caption));
    setWindowIcon(pictures::globeIcon());
    setFont(arial(kFontPoints));

    auto *client = new QWidget(this);
    client->setObjectName(QString::fromLatin1(design.name) + QStringLiteral("_client"));
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    client->setAutoFillBackground(true);
    client->setFixedSize(clientAreaHolding(design));
    setCentralWidget(client);
    // The window keeps the size of its client area plus the menu bar: the bar adds its own
    // height above the client area, whatever the platform makes it, and takes none from it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createControls(design);
    applyDesignedLooks(design);
    setFocusOrder();
    nameControls(design);
    connectControls();
    buildMenu();
}

void MainWindow::createControls(const layout::Window &design)
{
    // Containers first, whatever the order of the rows: the window's own controls, then
    // what lies on the tab strip, then what lies in its frames.
    std::vector<const layout::Control *> rows;
    for (const auto &c : design.controls)
        rows.push_back(&c);
    std::stable_sort(rows.begin(), rows.end(), [&](const layout::Control *a, const layout::Control *b) {
        return depthOf(design, *a) < depthOf(design, *b);
    });
    for (const layout::Control *c : rows) {
        QWidget *parent = centralWidget();
        if (c->container == std::string_view(layout::kMainTabStripName)) {
            if (!tabs_)
                throw std::logic_error(std::string("no tab strip holds ") + c->name);
            parent = tabs_->page(c->tab);
        } else if (c->container != std::string_view(design.name)) {
            parent = named(c->container);
        }
        QWidget *w = makeControl(design, *c, parent);
        w->setObjectName(QString::fromLatin1(c->name));
        place(w, c->rect);
        controls_.insert(w->objectName(), w);
        bindPart(c->facts.part, w, c->name);
        if (c->facts.shows)
            bindTo(templateBoxes_[*c->facts.shows], w, c->name);
        bindValue(c->facts.value, w, c->name);
    }
    for (int part = 1; part < static_cast<int>(layout::Part::Count); ++part)
        if (!boundParts_.test(static_cast<std::size_t>(part)))
            throw std::logic_error("the main window's table leaves a part unbound");
    for (RichTextBox *box : templateBoxes_)
        if (!box)
            throw std::logic_error("the main window's table shows no box for a template");
    // Every setting an author gives has its control, and every note its field's setting.
    for (const Setting &setting : settingsTable())
        if (!controlOf(setting))
            throw std::logic_error(std::string("the main window has no control for the setting ") + setting.key);
    for (const layout::Control &c : design.controls) {
        if (!c.facts.explains)
            continue;
        const auto settings = settingsTable();
        const layout::Binding &field = design.control(c.facts.explains).facts.value;
        const auto explained =
            std::find_if(settings.begin(), settings.end(), [&](const Setting &s) { return shows(s, field); });
        auto *note = qobject_cast<QLabel *>(named(c.name));
        if (explained == settings.end() || !note)
            throw std::logic_error(std::string("the note ") + c.name + " explains no setting");
        notes_.emplace_back(note, &*explained);
    }
}

void MainWindow::bindPart(layout::Part part, QWidget *w, const char *name)
{
    using layout::Part;
    switch (part) {
    case Part::None: return;
    case Part::Tabs: bindTo(tabs_, w, name); break;
    case Part::SaveButton: bindTo(saveButton_, w, name); break;
    case Part::DefaultsSwitch: bindTo(defaultsSwitch_, w, name); break;
    case Part::DefaultHeaderFrame: bindTo(defaultHeaderFrame_, w, name); break;
    case Part::DefaultFooterFrame: bindTo(defaultFooterFrame_, w, name); break;
    case Part::VariableRecipient: bindTo(variableRecipient_, w, name); break;
    case Part::Reply: bindTo(reply_, w, name); break;
    case Part::ReplySubject: bindTo(replySubject_, w, name); break;
    case Part::ReplyMessage: bindTo(replyMessage_, w, name); break;
    case Part::HeaderLabel: bindTo(headerLabel_, w, name); break;
    case Part::FooterLabel: bindTo(footerLabel_, w, name); break;
    case Part::EditedHeader: bindTo(editedHeader_, w, name); break;
    case Part::WorkingCopy: bindTo(workingCopy_, w, name); break;
    case Part::DefaultHeader: bindTo(defaultHeader_, w, name); break;
    case Part::DefaultFooter: bindTo(defaultFooter_, w, name); break;
    case Part::Count: throw std::logic_error(std::string("no part for ") + name);
    }
    const auto bit = static_cast<std::size_t>(part);
    if (boundParts_.test(bit))
        throw std::logic_error(std::string("the main window binds a part twice, at ") + name);
    boundParts_.set(bit);
}

void MainWindow::bindValue(const layout::Binding &value, QWidget *w, const char *name)
{
    if (std::holds_alternative<std::monostate>(value))
        return;
    BoundValue bound{value, w, design_->control(name).tab, {}, {}};
    if (const auto *flag = std::get_if<bool FormValues::*>(&value)) {
        QCheckBox *check = nullptr;
        bindTo(check, w, name);
        bound.read = [check, member = *flag](FormValues &v) { v.*member = check->checkState() == Qt::Checked; };
        bound.write = [check, member = *flag](const FormValues &v) { check->setChecked(v.*member); };
    } else if (const auto *text = std::get_if<std::string FormValues::*>(&value)) {
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            bound.read = [edit, member = *text](FormValues &v) { v.*member = edit->text().toStdString(); };
            bound.write = [edit, member = *text](const FormValues &v) {
                edit->setText(QString::fromStdString(v.*member));
                edit->setCursorPosition(0);
            };
        } else {
            RichTextBox *box = nullptr;
            bindTo(box, w, name);
            bound.read = [box, member = *text](FormValues &v) { v.*member = box->text().toStdString(); };
            bound.write = [box, member = *text](const FormValues &v) {
                box->setPlainText(QString::fromStdString(v.*member));
            };
        }
    }
    boundValues_.push_back(std::move(bound));
}

void MainWindow::applyDesignedLooks(const layout::Window &design)
{
    for (std::size_t i = 0; i < design.tabs.size(); ++i)
        tabs_->setTabCaption(static_cast<qint16>(i), QString::fromUtf8(design.tabs[i].text));
    // The tab body has the standard colour of controls, not the window's white.
    QPalette body = tabs_->palette();
    body.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    tabs_->setPalette(body);

    for (const auto &c : design.controls) {
        QWidget *w = named(c.name);
        const unsigned looks = c.facts.looks;
        if (looks & layout::kGrey) {
            QPalette grey = w->palette();
            // A check box fills with the button role, a label with the window role.
            grey.setColor(w->backgroundRole(), kLightGrey);
            w->setPalette(grey);
            w->setAutoFillBackground(true);
        }
        if (looks & layout::kAsLoaded) {
            auto *box = qobject_cast<RichTextBox *>(w);
            if (!box)
                throw std::logic_error(std::string("only a text box shows a template as loaded: ") + c.name);
            box->setFont(arial(kAsLoadedFontPoints));
            box->setReadOnly(true);
        }
        if (looks & layout::kNote)
            w->setFont(arial(kAsLoadedFontPoints));
        if (c.facts.maxLength > 0) {
            auto *edit = qobject_cast<QLineEdit *>(w);
            if (!edit)
                throw std::logic_error(std::string("only a field has a length: ") + c.name);
            edit->setMaxLength(c.facts.maxLength);
        }
        if (looks & layout::kDisabled)
            w->setEnabled(false);
        if (looks & layout::kHidden)
            w->hide();
    }

    // Which control lies in front: a label behind every other control that overlaps it,
    // a frame in front of the boxes it covers.
    for (const auto &c : design.controls) {
        if (c.kind == layout::Kind::Frame)
            named(c.name)->raise();
        if (c.kind != layout::Kind::Label)
            continue;
        for (const auto &other : design.controls)
            if (other.container == std::string_view(c.container) && other.tab == c.tab &&
                other.kind != layout::Kind::Label && overlaps(c.rect, other.rect)) {
                named(c.name)->lower();
                break;
            }
    }
}

void MainWindow::setFocusOrder()
{
    QWidget *previous = nullptr;
    for (const char *name : layout::kMainFocusOrder) {
        QWidget *w = named(name);
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    tabs_->setFocus();
}

void MainWindow::nameControls(const layout::Window &design)
{
    // Buttons, check boxes and frames are named by their own captions; a field by the label
    // beside it, read anew each time, so the name follows the English switch. A control
    // that no label names and that shows no caption carries the name its row gives it.
    for (const auto &c : design.controls) {
        if (c.facts.labels) {
            auto *label = qobject_cast<QLabel *>(named(c.name));
            if (!label)
                throw std::logic_error(std::string("only a label names another control: ") + c.name);
            label->setBuddy(named(c.facts.labels));
        }
        if (c.facts.accessibleName)
            named(c.name)->setAccessibleName(QString::fromUtf8(c.facts.accessibleName));
    }
    nameDefaultBoxes();
    prepareOutOfMemoryText();
}

void MainWindow::prepareOutOfMemoryText()
{
    SaveOutcome outOfMemory;
    outOfMemory.reason = messages::Id::OutOfMemory;
    outOfMemoryText_ = QString::fromStdString(outOfMemory.message(language()));
}

void MainWindow::writeEnglishCaptions()
{
    registry_.setLanguage(Language::English);
    prepareOutOfMemoryText();
    for (std::size_t i = 0; i < design_->tabs.size(); ++i)
        if (const char *english = design_->tabs[i].english)
            tabs_->setTabCaption(static_cast<qint16>(i), QString::fromUtf8(english));
    applyEnglishCaptions(*design_, [this](const char *name) { return controls_.value(QString::fromLatin1(name)); });
    writeNotes();
    writeScriptMenuCaptions();
    // The fields take the English defaults, the edited header its English language and title
    // once it has loaded, and these are what nothing changed means.
    const FormValues english = valuesAfterLoad(templates_, language());
    showValues(english, false);
    if (templates_.loadedCount > loadStepOf(TemplateSet::EditedHeader))
        editedHeader_->setPlainText(QString::fromStdString(english.editedHeader));
    unchangedValues_ = currentValues();
}

void MainWindow::writeNotes()
{
    for (const auto &[note, setting] : notes_) {
        const QString text = QString::fromUtf8(setting->explanation.in(language()));
        note->setText(text);
        // A screen reader tells it with the field, as a sighted author reads it under the field.
        controlOf(*setting)->control->setAccessibleDescription(text);
    }
}

// The defaults have no label of their own: they stand under "Header:" and "Footer:" in the
// frames "Standaard waarde", and are named after both.
void MainWindow::nameDefaultBoxes()
{
    defaultHeader_->setAccessibleName(headerLabel_->text() + u' ' + defaultHeaderFrame_->title());
    defaultFooter_->setAccessibleName(footerLabel_->text() + u' ' + defaultFooterFrame_->title());
}

void MainWindow::showEvent(QShowEvent *event)
{
    // The English switch writes the captions before the window is shown.
    nameDefaultBoxes();
    QMainWindow::showEvent(event);
    // The script the program was started with opens once the window is in view, so that a
    // message about it stands over the window, in the language chosen.
    if (const QString path = registry_.takeScriptToOpen(); !path.isEmpty())
        QTimer::singleShot(0, this, [this, path] { openScript(path); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (mayDiscardChanges())
        event->accept();
    else
        event->ignore();
}

void MainWindow::connectControls()
{
    connect(saveButton_, &QPushButton::clicked, this, &MainWindow::save);
    connect(defaultsSwitch_, &QPushButton::clicked, this, &MainWindow::switchDefaults);
    // A change of value, whatever made it (mouse, keyboard, assistive technology, code),
    // runs the coupling; the second box's handler then finds both equal, so it stops there.
    connect(variableRecipient_, &QCheckBox::toggled, this, &MainWindow::variableChanged);
    connect(reply_, &QCheckBox::toggled, this, &MainWindow::replyChanged);
    headerLabel_->installEventFilter(this);
}

void MainWindow::buildMenu()
{
    QMenuBar *bar = menuBar();
    QMenu *cgi = bar->addMenu(QStringLiteral("&CGI"));
    cgi->setObjectName(QStringLiteral("miCGI_01"));
    QAction *info = cgi->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("miInfo"));
    QAction *publishItem = cgi->addAction(QStringLiteral("Publish..."));
    publishItem->setObjectName(QStringLiteral("miPublish"));
    QAction *exit = cgi->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("miExit"));
    // Help is a command on the bar itself, with no list of its own.
    QAction *help = bar->addAction(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("miHelp"));

    connect(info, &QAction::triggered, this, [this] { registry_.show<AboutWindow>(); });
    connect(help, &QAction::triggered, this, [this] { registry_.show<HelpWindow>(); });
    connect(publishItem, &QAction::triggered, this, &MainWindow::publishSavedScript);
    connect(exit, &QAction::triggered, this, &MainWindow::exitAsked);

    buildScriptMenu(cgi, info);
}

// Open and the recent scripts stand first in "&CGI", above the designed items.
void MainWindow::buildScriptMenu(QMenu *menu, QAction *before)
{
    openAction_ = new QAction(menu);
    openAction_->setObjectName(QStringLiteral("miOpen"));
    menu->insertAction(before, openAction_);
    recentMenu_ = new QMenu(menu);
    recentMenu_->setObjectName(QStringLiteral("miRecent"));
    menu->insertMenu(before, recentMenu_);
    menu->insertSeparator(before);
    writeScriptMenuCaptions();
    connect(openAction_, &QAction::triggered, this, &MainWindow::chooseScriptToOpen);
    // The list is read when the menu opens, so that it shows what another run added too.
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::listRecentScripts);
    listRecentScripts();
}

void MainWindow::writeScriptMenuCaptions()
{
    openAction_->setText(document_texts::kOpen.in(language()));
    recentMenu_->setTitle(document_texts::kRecent.in(language()));
    listRecentScripts();
}

void MainWindow::listRecentScripts()
{
    recentMenu_->clear();
    const QStringList paths = recentScripts();
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        // An ampersand in a path is a character of its name, not an access key.
        QAction *item = recentMenu_->addAction(QString(path).replace(u'&', QStringLiteral("&&")));
        item->setObjectName(QStringLiteral("miRecent_%1").arg(i));
        connect(item, &QAction::triggered, this, [this, path] { openScript(path); });
    }
    if (paths.isEmpty())
        recentMenu_->addAction(document_texts::kNoRecent.in(language()))->setEnabled(false);
}

void MainWindow::chooseScriptToOpen()
{
    const QString path = chooseFileToOpen(this, document_texts::kOpenTitle.in(language()), scriptFolder(),
                                          document_texts::kScriptFilter.in(language()));
    if (!path.isEmpty())
        openScript(path);
}

void MainWindow::exitAsked()
{
    if (mayDiscardChanges())
        registry_.exitProgram();
}

void MainWindow::load()
{
    // A file that fails gives the one message, once, and so does running out of memory;
    // the window opens all the same with what was loaded before it. The load itself turns
    // every failure of a file into its outcome; anything else is a fault of the program.
    bool loaded = false;
    try {
        const LoadOutcome outcome = loadTemplates(templates_, registry_.programFolder().toStdString());
        for (int i = 0; i < templates_.loadedCount; ++i) {
            const auto slot = kLoadOrder[static_cast<std::size_t>(i)].slot;
            templateBoxes_[slot]->setPlainText(QString::fromStdString(templates_.buffer(slot).text()));
        }
        loaded = outcome.ok;
        // The fields take their defaults from the settings table; the boxes keep what loaded.
        showValues(valuesAfterLoad(templates_, language()), false);
        unchangedValues_ = currentValues();
        writeNotes();
    } catch (const std::bad_alloc &) {
    }
    if (!loaded)
        messages::show(this, messages::Id::TemplatesNotFound, language());
}

FormValues MainWindow::currentValues() const
{
    FormValues values;
    for (const BoundValue &b : boundValues_)
        b.read(values);
    return values;
}

void MainWindow::showValues(const FormValues &values, bool withTemplateBoxes)
{
    for (const BoundValue &b : boundValues_)
        if (withTemplateBoxes ||
            std::find(templateBoxes_.begin(), templateBoxes_.end(), b.control) == templateBoxes_.end())
            b.write(values);
}

bool MainWindow::hasUnsavedChanges() const { return !(currentValues() == unchangedValues_); }

bool MainWindow::mayDiscardChanges()
{
    if (!hasUnsavedChanges())
        return true;
    using document_texts::Text;
    const auto choice = [this](Answer answer, const Text &caption) { return Choice{answer, caption.in(language())}; };
    switch (askQuestion(this, document_texts::kUnsaved.in(language()),
                        {choice(Answer::Save, document_texts::kSave), choice(Answer::Discard, document_texts::kDiscard),
                         choice(Answer::Cancel, document_texts::kCancel)})) {
    case Answer::Save: return save();
    case Answer::Discard: return true;
    case Answer::Cancel:
    case Answer::Overwrite: break;
    }
    return false;
}

QString MainWindow::scriptFolder() const
{
    return currentScript_.isEmpty() ? registry_.programFolder() : QFileInfo(currentScript_).absolutePath();
}

bool MainWindow::openScript(const QString &path)
{
    if (!mayDiscardChanges())
        return false;
    const ReadOutcome read = readScript(templates_, path.toStdString(), language());
    if (!read.ok) {
        showMessage(this, document_texts::kCannotOpen.in(language()) + u'\n' + QDir::toNativeSeparators(path) + u'\n' +
                              QString::fromStdString(read.reason(language())));
        return false;
    }
    showValues(read.values, true);
    // What the script holds is unchanged, also where a field could not hold it exactly.
    unchangedValues_ = read.values;
    currentScript_ = QFileInfo(path).absoluteFilePath();
    rememberScript(currentScript_);
    listRecentScripts();
    tabs_->setCurrentTab(0);
    return true;
}

const MainWindow::BoundValue *MainWindow::controlOf(const Setting &setting) const
{
    // The first in the order of building: the field itself before a hidden copy of its text.
    for (const BoundValue &b : boundValues_)
        if (shows(setting, b.value))
            return &b;
    return nullptr;
}

void MainWindow::focusOnSetting(const Setting *setting)
{
    const BoundValue *b = setting ? controlOf(*setting) : nullptr;
    if (!b)
        return;
    if (b->tab >= 0)
        tabs_->setCurrentTab(b->tab);
    // The edited header and footer lie under the defaults' frames while those are in view.
    if (!defaultHeaderFrame_->isHidden() && b->control->parentWidget() == defaultHeaderFrame_->parentWidget())
        switchDefaults();
    b->control->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(b->control))
        edit->selectAll();
}

bool MainWindow::save()
{
    // The generator turns every failure of its own into the outcome, with its reason, and
    // leaves an earlier file as it was; here only reading the fields and making the texts
    // can fail, for want of memory. The success text is made before the file is written.
    QString shown = outOfMemoryText_;
    bool saved = false;
    try {
        const FormValues values = currentValues();
        // A value the Save may not write: which field and why, and the focus goes there.
        if (const auto refusal = refusalOf(values)) {
            showMessage(this, QString::fromStdString(refusal->reason(language())));
            focusOnSetting(refusal->setting);
            return false;
        }
        const std::string folder = scriptFolder().toStdString();
        const QString path = QString::fromStdString(outputPathFor(folder, values.title));
        // Another file of that name is not replaced unasked; the script the fields came from is.
        if (QFileInfo::exists(path) && QFileInfo(path).absoluteFilePath() != currentScript_ &&
            askQuestion(this, document_texts::kOverwrite.in(language()) + u'\n' + path,
                        {{Answer::Overwrite, document_texts::kReplace.in(language())},
                         {Answer::Cancel, document_texts::kCancel.in(language())}}) != Answer::Overwrite)
            return false;
        SaveOutcome expected;
        expected.ok = true;
        expected.path = path.toStdString();
        const QString savedText = QString::fromStdString(expected.message(language()));
        const SaveOutcome outcome = saveScript(templates_, values, folder);
        shown = outcome.ok ? savedText : QString::fromStdString(outcome.message(language()));
        if (outcome.ok) {
            saved = true;
            currentScript_ = QFileInfo(path).absoluteFilePath();
            unchangedValues_ = values;
            rememberScript(currentScript_);
            savedScript_ = QString::fromStdString(outcome.path);
            savedRecipient_ = QString::fromStdString(values.recipient);
        }
        workingCopy_->setPlainText(QString::fromStdString(templates_.workingCopy.text()));
    } catch (const std::bad_alloc &) {
    }
    showMessage(this, shown);
    return saved;
}

void MainWindow::publishSavedScript()
{
    if (savedScript_.isEmpty()) {
        messages::show(this, messages::Id::SaveBeforePublish, language());
        return;
    }
    // The site's own address receives the test message; the field holds it as Perl text.
    QString address = savedRecipient_.section(QLatin1Char(','), 0, 0).trimmed();
    address.replace(QStringLiteral("\\@"), QStringLiteral("@"));
    std::string why;
    if (const PublishingModule *publishing = publishingModule(language(), why))
        publishing->openWindow(savedScript_, language(), address, this);
    else
        showMessage(this, QString::fromStdString(why));
}

void MainWindow::switchDefaults()
{
    // The header frame's own flag is the switch's state, whichever tab is in view.
    if (!defaultHeaderFrame_->isHidden()) {
        defaultHeaderFrame_->hide();
        defaultFooterFrame_->hide();
        defaultsSwitch_->setText(QString::fromLatin1(kShowingEdited));
    } else {
        defaultFooterFrame_->show();
        defaultHeaderFrame_->show();
        defaultsSwitch_->setText(QString::fromLatin1(kShowingDefaults));
    }
}

void MainWindow::variableChanged()
{
    reply_->setChecked(variableRecipient_->isChecked());
    followReply();
}

void MainWindow::replyChanged()
{
    variableRecipient_->setChecked(reply_->isChecked());
    followReply();
}

void MainWindow::followReply()
{
    const bool on = reply_->checkState() != Qt::Unchecked;
    replySubject_->setEnabled(on);
    replyMessage_->setEnabled(on);
}

void MainWindow::headerLabelClicked() { workingCopy_->selectFirst(editedHeader_->text()); }

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A label has no click of its own: a left press and release over it make one.
    if (watched == headerLabel_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && headerLabel_->rect().contains(mouse->position().toPoint()))
            headerLabelClicked();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vantrel::ui
