#include "ui/startup_window.h"

#include "ui/help_window.h"
#include "ui/layout_tables.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/platform/captions.h"
#include "ui/platform/controls.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/window_registry.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::ui {

namespace {

constexpr const char *kMain = layout::kMainWindowName;
constexpr const char *kHelp = layout::kHelpWindowName;

const EnglishCaption kCaptions[] = {
    {kMain, layout::kMainTabStripName, 0, "Recipient"},
    {kMain, layout::kMainTabStripName, 1, "Properties"},
    {kMain, "Label1", -1, "Recipient"},
    {kMain, "Check1", -1, "Variant"},
    {kMain, "Label2", -1, "Name of textbox"},
    {kMain, "Label15", -1, "Don't forget the \\ before the @!"},
    {kMain, "Command2", -1, "Save"},
    {kMain, "Label3", -1, "Subject:"},
    {kMain, "Label4", -1, "Thanks message:"},
    {kMain, "Label5", -1, "PERL path:"},
    {kMain, "Label6", -1, "Version:"},
    {kMain, "Label9", -1, "Title:"},
    {kMain, "Label10", -1, "Subject:"},
    {kMain, "Label11", -1, "Thanks message:"},
    {kMain, "Label12", -1, "Required fields:"},
    {kMain, "Check3", -1, "Show vars again"},
    {kMain, "Check4", -1, "Anti SPAM (not recommended)"},
    {kMain, "Frame1", -1, "Standard value"},
    {kMain, "Frame2", -1, "Standard value"},
    {kMain, "Command1", -1, "Standard >>"},
    {kHelp, "Command2", -1, "Print"},
    {kHelp, "Command1", -1, "Exit"},
    {kHelp, "Label1", -1, "If you need help, you can get that here"},
};

// A control the switch writes to must exist: a missing one ends the switch there.
QWidget *designedControl(QWidget *window, const char *name)
{
    auto *control = window->findChild<QWidget *>(QString::fromLatin1(name));
    if (!control)
        throw std::runtime_error(std::string("no control ") + name);
    return control;
}

// The prompt must show both questions, one per line, inside the label's designed box,
// which is lower than two lines of some default faces: such a face is taken smaller.
void fitTwoLines(QLabel *label)
{
    QFont font = label->font();
    const int height = label->height();
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > 6 && 2 * QFontMetrics(font).height() > height)
        font.setPixelSize(--pixels);
    label->setFont(font);
}

} // namespace

const std::span<const EnglishCaption> kEnglishCaptions = kCaptions;

StartupWindow::StartupWindow(WindowRegistry &registry) : registry_(registry)
{
    const auto &table = layout::kStartupWindow;
    setClientArea(this, table);

    auto *frame = addControl<QGroupBox>(this, table, "Frame1");
    auto *image = addControl<QLabel>(frame, table, "Image1");
    // Pictures are named by what they show.
    image->setAccessibleName(QStringLiteral("?"));
    image->setPixmap(pictures::questionMark());
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fitTwoLines(addLabel(frame, table, "Label1"));

    auto *english = addControl<QRadioButton>(this, table, "Option3");
    setCaption(english, QString::fromUtf8(table.control("Option3").text));
    auto *dutch = addControl<QRadioButton>(this, table, "Option2");
    setCaption(dutch, QString::fromUtf8(table.control("Option2").text));
    dutch->setChecked(true);
    auto *ok = addControl<QPushButton>(this, table, "Command1");
    setCaption(ok, QString::fromUtf8(table.control("Command1").text));
    ok->setAutoDefault(false);

    setTabOrder(english, dutch);
    setTabOrder(dutch, ok);

    // An option button acts when it becomes selected, whatever selected it (mouse, keyboard,
    // assistive technology); a click on the already selected "Nederlands" acts as "Ok".
    // Opening the window or moving the focus runs nothing.
    connect(ok, &QPushButton::clicked, this, &StartupWindow::openInDutch);
    connect(dutch, &QRadioButton::clicked, this, &StartupWindow::openInDutch);
    connect(dutch, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            openInDutch();
    });
    connect(english, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            openInEnglish();
    });
}

void StartupWindow::openInDutch()
{
    // One choice per window, however many signals report it.
    if (chosen_)
        return;
    // Whatever goes wrong here ends the choice quietly; the window stays for another try.
    try {
        registry_.show<MainWindow>();
        chosen_ = true;
        close();
    } catch (...) {
    }
}

void StartupWindow::openInEnglish()
{
    if (chosen_)
        return;
    try {
        writeEnglishCaptions();
        registry_.show<MainWindow>();
        chosen_ = true;
        close();
    } catch (...) {
    }
}

void StartupWindow::writeEnglishCaptions()
{
    for (const EnglishCaption &row : kEnglishCaptions) {
        // The first write to a window creates it hidden and runs its Load.
        QWidget *window = std::string_view(row.window) == kMain ? static_cast<QWidget *>(registry_.touch<MainWindow>())
                                                                : static_cast<QWidget *>(registry_.touch<HelpWindow>());
        const QString text = QString::fromUtf8(row.text);
        if (row.tab >= 0) {
            auto *tabs = window->findChild<TabStrip *>(QString::fromLatin1(row.control));
            if (!tabs)
                throw std::runtime_error("no tab strip");
            tabs->setTabCaption(static_cast<qint16>(row.tab), text);
        } else if (!setCaption(designedControl(window, row.control), text)) {
            throw std::runtime_error(std::string("no caption on ") + row.control);
        }
    }
}

} // namespace vantrel::ui
