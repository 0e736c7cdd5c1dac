#pragma once

#include "ui/platform/twips.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// A designed window as data: every control's place, size and designed text.
namespace vantrel::ui::layout {

struct Control {
    const char *name;      // designer name, also the widget's objectName
    const char *container; // the designer name of the window, tab strip or frame that holds it
    int tab;               // the tab that shows it, when it lies on a tab strip; else -1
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
    const Control &control(std::string_view controlName) const
    {
        for (const auto &c : controls)
            if (controlName == c.name)
                return c;
        throw std::out_of_range(std::string(name) + " has no control " + std::string(controlName));
    }
};

} // namespace vantrel::ui::layout
