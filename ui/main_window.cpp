#include "ui/main_window.h"

#include "generator/messages.h"
#include "generator/script_writer.h"
#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/layout_tables.h"
#include "ui/messages.h"
#include "ui/pictures.h"
#include "ui/platform/captions.h"
#include "ui/platform/line_field.h"
#include "ui/platform/message_box.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace vantrel::ui {

namespace {

// The switch's two captions are English in both interface languages.
constexpr const char *kShowingDefaults = "<< Changed";
constexpr const char *kShowingEdited = "Standard >>";

const QColor kLightGrey(192, 192, 192);
// Labels and the check box that the design gives a light grey background.
constexpr const char *kGreyControls[] = {"Label1", "Check1", "Label2"};
// The defaults show the templates as loaded, smaller and read-only: the Save searches for them.
constexpr const char *kDefaultBoxes[] = {"RichTextBox3", "RichTextBox4"};
constexpr const char *kDisabledControls[] = {"Text2", "Text10", "Text11"};
// The statements of the variable recipient, the working copy and the defaults' frames.
constexpr const char *kHiddenControls[] = {"var", "var2", "RichTextBox5", "Frame1", "Frame2"};
constexpr const char *kVersionField = "Text6";
constexpr int kVersionLength = 3;

// What a Save reads, control by control: a text into a string, a check box into a flag.
struct SaveBinding {
    const char *control;
    std::variant<std::string FormValues::*, bool FormValues::*> member;
};
const SaveBinding kSaveBindings[] = {
    {"RichTextBox3", &FormValues::defaultHeader},
    {"RichTextBox4", &FormValues::defaultFooter},
    {"RichTextBox1", &FormValues::editedHeader},
    {"RichTextBox2", &FormValues::editedFooter},
    {"Text1", &FormValues::recipient},
    {"Check1", &FormValues::variableRecipient},
    {"var", &FormValues::varText},
    {"var2", &FormValues::var2Text},
    {"Text3", &FormValues::subject},
    {"Text4", &FormValues::thanks},
    {"Text5", &FormValues::perlLine},
    {"Text6", &FormValues::version},
    {"Text7", &FormValues::mailProgram},
    {"Text8", &FormValues::homepage},
    {"Text9", &FormValues::title},
    {"Check2", &FormValues::reply},
    {"Text10", &FormValues::replySubject},
    {"Text11", &FormValues::replyMessage},
    {"Text12", &FormValues::requiredFields},
    {"Check3", &FormValues::showValues},
};

// The label that names each field and box for assistive technology, as it names it on screen.
constexpr std::pair<const char *, const char *> kLabelledBy[] = {
    {"Label1", "Text1"},         {"Label2", "Text2"},         {"Label3", "Text3"},   {"Label4", "Text4"},
    {"Label5", "Text5"},         {"Label6", "Text6"},         {"Label7", "Text7"},   {"Label8", "Text8"},
    {"Label9", "Text9"},         {"Label10", "Text10"},       {"Label11", "Text11"}, {"Label12", "Text12"},
    {"Label13", "RichTextBox1"}, {"Label14", "RichTextBox2"},
};
// The banner carries the maker's name as its only text.
constexpr const char *kBannerName = "Brennock";

// The box that shows each template slot.
constexpr std::pair<TemplateSet::Slot, const char *> kTemplateBoxes[] = {
    {TemplateSet::DefaultHeader, "RichTextBox3"}, {TemplateSet::DefaultFooter, "RichTextBox4"},
    {TemplateSet::WorkingCopy, "RichTextBox5"},   {TemplateSet::EditedHeader, "RichTextBox1"},
    {TemplateSet::EditedFooter, "RichTextBox2"},
};

QFont arial(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

bool isKind(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

// The designer names number controls by kind, so the name tells what to build.
QWidget *makeControl(const layout::Control &c, QWidget *parent)
{
    const std::string_view name = c.name;
    const QString text = QString::fromUtf8(c.text);
    if (isKind(name, "Label")) {
        auto *label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    if (isKind(name, "Text") || isKind(name, "var")) {
        auto *edit = new LineField(text, parent);
        edit->setCursorPosition(0);
        return edit;
    }
    if (isKind(name, "Check"))
        return new QCheckBox(text, parent);
    if (isKind(name, "Command"))
        return new QPushButton(text, parent);
    if (isKind(name, "Frame")) {
        auto *frame = new QGroupBox(text, parent);
        // A frame hides what lies behind it.
        frame->setAutoFillBackground(true);
        return frame;
    }
    if (isKind(name, "RichTextBox"))
        return new RichTextBox(parent);
    if (isKind(name, "Image")) {
        auto *picture = new QLabel(parent);
        picture->setPixmap(pictures::banner());
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    if (name == layout::kMainTabStripName)
        return new TabStrip(static_cast<int>(layout::kMainTabCaptions.size()), parent);
    throw std::logic_error("no kind of control for " + std::string(name));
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

} // namespace

QWidget *MainWindow::named(const char *name) const
{
    QWidget *w = controls_.value(QString::fromLatin1(name));
    if (!w)
        throw std::logic_error(std::string("the main window lacks ") + name);
    return w;
}

template <class W> W *MainWindow::named(const char *name) const
{
    auto *w = qobject_cast<W *>(named(name));
    if (!w)
        throw std::logic_error(std::string("the main window's ") + name + " is of another kind");
    return w;
}

MainWindow::MainWindow(WindowRegistry &registry, const layout::Window &design) : registry_(registry)
{
    setObjectName(QString::fromLatin1(design.name));
    setWindowTitle(QString::fromUtf8(design.caption));
    setWindowIcon(pictures::globeIcon());
    setFont(arial(9.75));

    auto *client = new QWidget(this);
    client->setObjectName(QString::fromLatin1(design.name) + QStringLiteral("_client"));
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    client->setAutoFillBackground(true);
    client->setFixedSize(toPixels(design.clientWidth, design.clientHeight));
    setCentralWidget(client);
    // The window keeps the size of its client area plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createControls(design);
    applyDesignedLooks(design);
    setFocusOrder();
    nameControls();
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
        if (c->container == std::string_view(layout::kMainTabStripName))
            parent = named<TabStrip>(layout::kMainTabStripName)->page(c->tab);
        else if (c->container != std::string_view(design.name))
            parent = named(c->container);
        QWidget *w = makeControl(*c, parent);
        w->setObjectName(QString::fromLatin1(c->name));
        place(w, c->rect);
        controls_.insert(w->objectName(), w);
    }

    tabs_ = named<TabStrip>(layout::kMainTabStripName);
    saveButton_ = named<QPushButton>("Command2");
    defaultsSwitch_ = named<QPushButton>("Command1");
    defaultHeaderFrame_ = named<QGroupBox>("Frame1");
    defaultFooterFrame_ = named<QGroupBox>("Frame2");
    variableRecipient_ = named<QCheckBox>("Check1");
    reply_ = named<QCheckBox>("Check2");
    replySubject_ = named<QLineEdit>("Text10");
    replyMessage_ = named<QLineEdit>("Text11");
    headerLabel_ = named<QLabel>("Label13");
    editedHeader_ = named<RichTextBox>("RichTextBox1");
    workingCopy_ = named<RichTextBox>("RichTextBox5");
    footerLabel_ = named<QLabel>("Label14");
    defaultHeader_ = named<RichTextBox>("RichTextBox3");
    defaultFooter_ = named<RichTextBox>("RichTextBox4");
    for (const auto &[slot, box] : kTemplateBoxes)
        templateBoxes_[slot] = named<RichTextBox>(box);

    for (const auto &binding : kSaveBindings) {
        if (const auto *flag = std::get_if<bool FormValues::*>(&binding.member)) {
            auto *check = named<QCheckBox>(binding.control);
            saveReaders_.push_back(
                [check, member = *flag](FormValues &v) { v.*member = check->checkState() == Qt::Checked; });
        } else if (auto *edit = qobject_cast<QLineEdit *>(named(binding.control))) {
            saveReaders_.push_back([edit, member = std::get<0>(binding.member)](FormValues &v) {
                v.*member = edit->text().toStdString();
            });
        } else {
            saveReaders_.push_back([box = named<RichTextBox>(binding.control), member = std::get<0>(binding.member)](
                                       FormValues &v) { v.*member = box->text().toStdString(); });
        }
    }
}

void MainWindow::applyDesignedLooks(const layout::Window &design)
{
    for (std::size_t i = 0; i < layout::kMainTabCaptions.size(); ++i)
        tabs_->setTabCaption(static_cast<qint16>(i), QString::fromUtf8(layout::kMainTabCaptions[i]));
    // The tab body has the standard colour of controls, not the window's white.
    QPalette body = tabs_->palette();
    body.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    tabs_->setPalette(body);

    for (const char *name : kGreyControls) {
        QWidget *w = named(name);
        QPalette grey = w->palette();
        // A check box fills with the button role, a label with the window role.
        grey.setColor(w->backgroundRole(), kLightGrey);
        w->setPalette(grey);
        w->setAutoFillBackground(true);
    }
    for (const char *name : kDefaultBoxes) {
        auto *box = named<RichTextBox>(name);
        box->setFont(arial(8.25));
        box->setReadOnly(true);
    }
    named<QLineEdit>(kVersionField)->setMaxLength(kVersionLength);
    for (const char *name : kDisabledControls)
        named(name)->setEnabled(false);
    for (const char *name : kHiddenControls)
        named(name)->hide();

    // Which control lies in front: a label behind every other control that overlaps it,
    // a frame in front of the boxes it covers.
    for (const auto &c : design.controls) {
        if (isKind(c.name, "Frame"))
            named(c.name)->raise();
        if (!isKind(c.name, "Label"))
            continue;
        for (const auto &other : design.controls)
            if (other.container == std::string_view(c.container) && other.tab == c.tab &&
                !isKind(other.name, "Label") && overlaps(c.rect, other.rect)) {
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

void MainWindow::nameControls()
{
    // Buttons, check boxes and frames are named by their own captions; a field by the label
    // beside it, read anew each time, so the name follows the English switch.
    for (const auto &[label, field] : kLabelledBy)
        named<QLabel>(label)->setBuddy(named(field));
    named("Image1")->setAccessibleName(QString::fromLatin1(kBannerName));
    // Never shown, but listed to assistive technology: named for what they hold, not
    // after the frame that happens to contain them.
    workingCopy_->setAccessibleName(QString::fromLatin1(kTemplateFile));
    for (const char *statement : {"var", "var2"})
        named(statement)->setAccessibleName(QString::fromLatin1(statement));
    nameDefaultBoxes();
    errorText_ = QString::fromUtf8(vantrel::messages::kError);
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
    QAction *exit = cgi->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("miExit"));
    // Help is a command on the bar itself, with no list of its own.
    QAction *help = bar->addAction(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("miHelp"));

    connect(info, &QAction::triggered, this, [this] { registry_.show<AboutWindow>(); });
    connect(help, &QAction::triggered, this, [this] { registry_.show<HelpWindow>(); });
    connect(exit, &QAction::triggered, this, [this] { registry_.exitProgram(); });
}

void MainWindow::load()
{
    // Any failure, of the files or of anything else, gives the one message, once; the
    // window opens all the same with what was loaded before it.
    bool loaded = false;
    try {
        const LoadOutcome outcome = loadTemplates(templates_, registry_.programFolder().toStdString());
        for (int i = 0; i < templates_.loadedCount; ++i) {
            const auto slot = kLoadOrder[static_cast<std::size_t>(i)].slot;
            templateBoxes_[slot]->setPlainText(QString::fromStdString(templates_.buffer(slot).text()));
        }
        loaded = outcome.ok;
    } catch (...) {
    }
    if (!loaded)
        showMessage(this, QString::fromUtf8(messages::kTemplatesNotFound));
}

void MainWindow::save()
{
    // Any failure before the script is in place shows the error; the generator leaves an
    // earlier file as it was. The success text is made before the file is written.
    QString shown = errorText_;
    try {
        FormValues values;
        for (const auto &read : saveReaders_)
            read(values);
        const std::string folder = registry_.programFolder().toStdString();
        const QString savedText = QString::fromUtf8(vantrel::messages::kSavedAs) +
                                  QString::fromStdString(outputPathFor(folder, values.title));
        const SaveOutcome outcome = saveScript(templates_, values, folder);
        if (outcome.ok)
            shown = savedText;
        workingCopy_->setPlainText(QString::fromStdString(templates_.workingCopy.text()));
    } catch (...) {
    }
    showMessage(this, shown);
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
