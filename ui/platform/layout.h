#pragma once

#include "generator/form_values.h"
#include "generator/template_set.h"
#include "ui/platform/twips.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

// A designed window as data: one row per control, with everything the program knows of it.
namespace vantrel::ui::layout {

// What a row makes.
enum class Kind { Label, Field, CheckBox, OptionButton, Button, Frame, TextBox, Picture, TabStrip };

// The controls that a window's handlers work with, each bound to one member of the window.
enum class Part {
    None,
    Tabs,
    SaveButton,
    DefaultsSwitch,
    DefaultHeaderFrame,
    DefaultFooterFrame,
    VariableRecipient,
    Reply,
    ReplySubject,
    ReplyMessage,
    HeaderLabel,
    FooterLabel,
    EditedHeader,
    WorkingCopy,
    DefaultHeader,
    DefaultFooter,
    Count
};

// Looks beyond those of the control's kind; a row combines them with |.
enum Look : unsigned {
    kGrey = 1U << 0,     // a light grey background
    kDisabled = 1U << 1, // greyed out until a handler enables it
    kHidden = 1U << 2,   // out of sight until a handler shows it
    kAsLoaded = 1U << 3, // a template as loaded: smaller and read-only, for the Save to search
};

// The member of FormValues that a Save reads from the control: its text or its check mark.
using Binding = std::variant<std::monostate, std::string FormValues::*, bool FormValues::*>;

// What a row tells beyond kind, place and Dutch text; a row names only the facts it has.
struct Facts {
    const char *english = nullptr;               // the English switch's caption; none keeps the Dutch
    Binding value = {};                          // what a Save reads from it
    Part part = Part::None;                      // the window member that its handlers use
    std::optional<TemplateSet::Slot> shows = {}; // the template buffer that the load puts in it
    unsigned looks = 0;                          // Look flags
    int maxLength = 0;                           // the characters a field takes; 0 for no limit
    const char *labels = nullptr;                // of a label: the control it names to assistive technology
    const char *accessibleName = nullptr;        // of a control that no label names
};

struct Control {
    Kind kind;
    const char *name;      // designer name, also the widget's objectName
    const char *container; // the designer name of the window, tab strip or frame that holds it
    int tab;               // the tab that shows it, when it lies on a tab strip; else -1
    TwipsRect rect;        // measured from the container's upper-left corner
    const char *text;      // the designed (Dutch) caption or text
    Facts facts = {};
};

// One tab of a window's tab strip.
struct Tab {
    const char *text;              // Dutch
    const char *english = nullptr; // the English switch's caption; none keeps the Dutch
};

struct Window {
    const char *name;
    const char *caption;
    int clientWidth;  // twips
    int clientHeight; // twips
    std::span<const Control> controls;
    std::span<const Tab> tabs = {}; // of its tab strip, by tab number
    const char *english = nullptr;  // the caption in English, for a window that has one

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
