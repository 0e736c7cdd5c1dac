#include "main_window.h"

#include "about_window.h"
#include "captions.h"
#include "help_window.h"
#include "layout_tables.h"
#include "message_box.h"
#include "messages.h"
#include "pictures.h"
#include "rich_text_box.h"
#include "script_writer.h"
#include "tab_strip.h"
#include "twips.h"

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

#include <stdexcept>
#include <string_view>

namespace vantrel::ui {

namespace {

constexpr std::string_view kTabsName = "SSTab1";
constexpr std::string_view kFramePrefix = "Frame";

// The switch's two captions are English in both interface languages.
constexpr const char *kShowingDefaults = "<< Changed";
constexpr const char *kShowingEdited = "Standard >>";

const QColor kLightGrey(192, 192, 192);
// Labels and the check box that the design gives a light grey background.
constexpr std::string_view kGreyControls[] = {"Label1", "Check1", "Label2"};

QFont arial(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

bool startsWith(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

// The designer names number controls by kind, so the name tells what to build.
QWidget *makeControl(const layout::Control &c, QWidget *parent)
{
    const std::string_view name = c.name;
    const QString text = QString::fromUtf8(c.text);
    if (startsWith(name, "Label")) {
        auto *label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    if (startsWith(name, "Text") || startsWith(name, "var")) {
        auto *edit = new QLineEdit(text, parent);
        edit->setCursorPosition(0);
        return edit;
    }
    if (startsWith(name, "Check"))
        return new QCheckBox(text, parent);
    if (startsWith(name, "Command"))
        return new QPushButton(text, parent);
    if (startsWith(name, kFramePrefix)) {
        auto *frame = new QGroupBox(text, parent);
        // A frame hides what lies behind it.
        frame->setAutoFillBackground(true);
        return frame;
    }
    if (startsWith(name, "RichTextBox"))
        return new RichTextBox(parent);
    if (startsWith(name, "Image")) {
        auto *picture = new QLabel(parent);
        picture->setPixmap(pictures::banner());
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    if (name == kTabsName)
        return new TabStrip(static_cast<int>(layout::kMainTabCaptions.size()), parent);
    throw std::logic_error("no kind of control for " + std::string(name));
}

bool overlaps(const TwipsRect &a, const TwipsRect &b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

} // namespace

template <class W> W *MainWindow::typed(const char *name) const
{
    auto *w = qobject_cast<W *>(controls_.value(QString::fromLatin1(name)));
    if (!w)
        throw std::logic_error(std::string("the main window lacks ") + name);
    return w;
}

MainWindow::MainWindow(WindowRegistry &registry) : registry_(registry)
{
    const auto &form = layout::kMainWindow;
    setObjectName(QString::fromLatin1(form.name));
    setWindowTitle(QString::fromUtf8(form.caption));
    setWindowIcon(pictures::globeIcon());
    setFont(arial(9.75));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Form1_client"));
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    client->setAutoFillBackground(true);
    client->setFixedSize(toPixels(form.clientWidth, form.clientHeight));
    setCentralWidget(client);
    // The window keeps the size of its client area plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    buildControls();
    buildMenu();
}

void MainWindow::buildControls()
{
    const auto &form = layout::kMainWindow;
    QWidget *client = centralWidget();
    TabStrip *tabs = nullptr;

    for (const auto &c : form.controls) {
        QWidget *parent = client;
        if (c.container == kTabsName)
            parent = tabs->page(c.tab);
        else if (startsWith(c.container, kFramePrefix))
            parent = controls_.value(QString::fromLatin1(c.container));
        QWidget *w = makeControl(c, parent);
        w->setObjectName(QString::fromLatin1(c.name));
        place(w, c.rect);
        controls_.insert(w->objectName(), w);
        if (c.name == kTabsName)
            tabs = static_cast<TabStrip *>(w);
    }

    for (qint16 i = 0; i < static_cast<qint16>(layout::kMainTabCaptions.size()); ++i)
        tabs->setTabCaption(i, QString::fromUtf8(layout::kMainTabCaptions[static_cast<std::size_t>(i)]));
    // The tab body has the standard colour of controls, not the window's white.
    QPalette body = tabs->palette();
    body.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    tabs->setPalette(body);

    for (auto name : kGreyControls) {
        QWidget *w = controls_.value(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        QPalette grey = w->palette();
        // A check box fills with the button role, a label with the window role.
        grey.setColor(w->backgroundRole(), kLightGrey);
        w->setPalette(grey);
        w->setAutoFillBackground(true);
    }

    // A label lies behind every other control that overlaps it.
    for (const auto &c : form.controls) {
        if (!startsWith(c.name, "Label"))
            continue;
        for (const auto &other : form.controls)
            if (other.container == std::string_view(c.container) && other.tab == c.tab &&
                !startsWith(other.name, "Label") && overlaps(c.rect, other.rect)) {
                controls_.value(QString::fromLatin1(c.name))->lower();
                break;
            }
    }

    for (const char *name : {"RichTextBox3", "RichTextBox4"}) {
        auto *box = typed<RichTextBox>(name);
        box->setFont(arial(8.25));
        // The defaults show the templates as loaded; the Save searches for them.
        box->setReadOnly(true);
    }

    typed<QLineEdit>("Text6")->setMaxLength(3);
    for (const char *name : {"Text2", "Text10", "Text11"})
        typed<QLineEdit>(name)->setEnabled(false);
    for (const char *name : {"var", "var2", "RichTextBox5", "Frame1", "Frame2"})
        controls_.value(QString::fromLatin1(name))->hide();

    QWidget *previous = nullptr;
    for (const char *name : layout::kMainFocusOrder) {
        QWidget *w = controls_.value(QString::fromLatin1(name));
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    tabs->setFocus();

    connect(typed<QPushButton>("Command2"), &QPushButton::clicked, this, &MainWindow::save);
    connect(typed<QPushButton>("Command1"), &QPushButton::clicked, this, &MainWindow::switchDefaults);
    // `clicked` comes from the user only, so copying the state across never echoes back.
    connect(typed<QCheckBox>("Check1"), &QCheckBox::clicked, this, &MainWindow::variableClicked);
    connect(typed<QCheckBox>("Check2"), &QCheckBox::clicked, this, &MainWindow::replyClicked);
    typed<QLabel>("Label13")->installEventFilter(this);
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

void MainWindow::Load() { LoadTemplates(); }

RichTextBox *MainWindow::boxFor(TemplateSet::Slot slot) const
{
    switch (slot) {
    case TemplateSet::DefaultHeader: return typed<RichTextBox>("RichTextBox3");
    case TemplateSet::DefaultFooter: return typed<RichTextBox>("RichTextBox4");
    case TemplateSet::WorkingCopy: return typed<RichTextBox>("RichTextBox5");
    case TemplateSet::EditedHeader: return typed<RichTextBox>("RichTextBox1");
    case TemplateSet::EditedFooter: return typed<RichTextBox>("RichTextBox2");
    case TemplateSet::SlotCount: break;
    }
    throw std::logic_error("no box for that template slot");
}

void MainWindow::LoadTemplates()
{
    const LoadOutcome outcome = vantrel::LoadTemplates(templates_, registry_.programFolder().toStdString());
    // The steps that came before a failure keep what they read; the rest stay empty.
    for (int i = 0; i < templates_.loadedCount; ++i) {
        const auto slot = kLoadOrder[static_cast<std::size_t>(i)].slot;
        boxFor(slot)->setTextContent(QString::fromStdString(templates_.buffer(slot).Text()));
    }
    if (!outcome.ok)
        showMessage(this, QString::fromUtf8(messages::kTemplatesNotFound));
}

void MainWindow::save()
{
    auto text = [this](const char *name) { return typed<QLineEdit>(name)->text().toStdString(); };
    auto boxText = [this](const char *name) { return typed<RichTextBox>(name)->Text().toStdString(); };
    auto checked = [this](const char *name) { return typed<QCheckBox>(name)->checkState() == Qt::Checked; };

    FormValues values;
    values.defaultHeader = boxText("RichTextBox3");
    values.defaultFooter = boxText("RichTextBox4");
    values.editedHeader = boxText("RichTextBox1");
    values.editedFooter = boxText("RichTextBox2");
    values.recipient = text("Text1");
    values.variableRecipient = checked("Check1");
    values.varText = text("var");
    values.var2Text = text("var2");
    values.subject = text("Text3");
    values.thanks = text("Text4");
    values.perlLine = text("Text5");
    values.version = text("Text6");
    values.mailProgram = text("Text7");
    values.homepage = text("Text8");
    values.title = text("Text9");
    values.reply = checked("Check2");
    values.replySubject = text("Text10");
    values.replyMessage = text("Text11");
    values.requiredFields = text("Text12");
    values.showValues = checked("Check3");

    const SaveOutcome outcome = vantrel::Save(templates_, values, registry_.programFolder().toStdString());
    typed<RichTextBox>("RichTextBox5")->setTextContent(QString::fromStdString(templates_.workingCopy.Text()));
    showMessage(this, QString::fromStdString(outcome.message()));
}

void MainWindow::switchDefaults()
{
    auto *front = typed<QGroupBox>("Frame1");
    auto *back = typed<QGroupBox>("Frame2");
    auto *button = typed<QPushButton>("Command1");
    // Frame1's own flag is the switch's state, whichever tab is in view.
    if (!front->isHidden()) {
        front->hide();
        back->hide();
        button->setText(QString::fromLatin1(kShowingEdited));
    } else {
        back->show();
        front->show();
        button->setText(QString::fromLatin1(kShowingDefaults));
    }
}

void MainWindow::variableClicked()
{
    typed<QCheckBox>("Check2")->setChecked(typed<QCheckBox>("Check1")->isChecked());
    followReply();
}

void MainWindow::replyClicked()
{
    typed<QCheckBox>("Check1")->setChecked(typed<QCheckBox>("Check2")->isChecked());
    followReply();
}

void MainWindow::followReply()
{
    const bool on = typed<QCheckBox>("Check2")->checkState() != Qt::Unchecked;
    typed<QLineEdit>("Text10")->setEnabled(on);
    typed<QLineEdit>("Text11")->setEnabled(on);
}

void MainWindow::headerLabelClicked()
{
    typed<RichTextBox>("RichTextBox5")->Find(typed<RichTextBox>("RichTextBox1")->Text());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A label has no click of its own: a left press and release over it make one.
    if (watched == controls_.value(QStringLiteral("Label13")) && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint()))
            headerLabelClicked();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vantrel::ui
