#pragma once

#include "ui/platform/layout.h"

#include <span>

// The program's designed windows.
namespace vantrel::ui::layout {

// The windows' and the tab strip's designer names, which other windows and the tests use.
inline constexpr const char *kMainWindowName = "Form1";
inline constexpr const char *kAboutWindowName = "Form2";
inline constexpr const char *kHelpWindowName = "Form3";
inline constexpr const char *kStartupWindowName = "Form5";
inline constexpr const char *kMainTabStripName = "SSTab1";

extern const Window kMainWindow;    // Form1
extern const Window kAboutWindow;   // Form2
extern const Window kHelpWindow;    // Form3
extern const Window kStartupWindow; // Form5

// The main window's keyboard focus order.
extern const std::span<const char *const> kMainFocusOrder;

} // namespace vantrel::ui::layout
