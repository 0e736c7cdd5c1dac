#pragma once

#include "platform/twips.h"

#include <span>
#include <string_view>

// The designed windows as data: every control's place, size and designed text.
namespace vantrel::ui::layout {

// The windows' and the tab strip's designer names, which other windows and the tests use.
inline constexpr const char *kMainWindowName = "Form1";
inline constexpr const char *kAboutWindowName = "Form2";
inline constexpr const char *kHelpWindowName = "Form3";
inline constexpr const char *kStartupWindowName = "Form5";
inline constexpr const char *kMainTabStripName = "SSTab1";

struct Control {
    const char *name;      // designer name, also the widget's objectName
    const char *container; // the window's name, "SSTab1", "Frame1" or "Frame2"
    int tab;               // tab of SSTab1 that shows it, or -1
    TwipsRect rect;        // measured from the container's upper-left corner
    const char *text;      // designed caption or text
};

struct Window {
    const char *name;
    const char *caption;
    int clientWidth;  // twips
    int clientHeight; // twips
    std::span<const Control> controls;

    // The control of that name; throws std::out_of_range for a name not in the table.
    const Control &control(std::string_view controlName) const;
};

extern const Window kMainWindow;    // Form1
extern const Window kAboutWindow;   // Form2
extern const Window kHelpWindow;    // Form3
extern const Window kStartupWindow; // Form5

// The main window's keyboard focus order.
extern const std::span<const char *const> kMainFocusOrder;

// Tab captions of SSTab1, by tab number.
extern const std::span<const char *const> kMainTabCaptions;

} // namespace vantrel::ui::layout
