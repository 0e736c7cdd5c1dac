#include "ui/startup_window.h"

#include "ui/help_window.h"
#include "ui/layout_tables.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/platform/captions.h"
#include "ui/platform/controls.h"
#include "ui/platform/line_break_label.h"
#include "ui/platform/window_registry.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <new>

namespace vantrel::ui {

namespace {

// The prompt must show its lines inside the label's designed box, which is lower than two
// lines of some default faces: such a face is taken smaller.
void fitLines(LineBreakLabel *label)
{
    QFont font = label->font();
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > 6 && label->shownHeight() > label->height()) {
        font.setPixelSize(--pixels);
        label->setFont(font);
    }
}

} // namespace

StartupWindow::StartupWindow(WindowRegistry &registry) : registry_(registry)
{
    const auto &table = layout::kStartupWindow;
    setClientArea(this, table);

    auto *frame = addControl<QGroupBox>(this, table, "Frame1");
    auto *image = addControl<QLabel>(frame, table, "Image1");
    image->setPixmap(pictures::questionMark());
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fitLines(addLabel<LineBreakLabel>(frame, table, "Label1"));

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
    // Running out of memory ends the choice quietly; the window stays for another try.
    // Anything else is a fault of the program and goes on up.
    try {
        registry_.show<MainWindow>();
        chosen_ = true;
        close();
    } catch (const std::bad_alloc &) {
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
    } catch (const std::bad_alloc &) {
    }
}

void StartupWindow::writeEnglishCaptions()
{
    // The language first, so that the messages of the Loads below are English too.
    registry_.setLanguage(Language::English);
    // The first write to a window creates it hidden and runs its Load: the main window
    // first, then the help window, whose Load may show a message meanwhile.
    registry_.touch<MainWindow>()->writeEnglishCaptions();
    registry_.touch<HelpWindow>()->writeEnglishCaptions();
}

} // namespace vantrel::ui
