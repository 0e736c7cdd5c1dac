#pragma once

#include <QWidget>

namespace vantrel::ui {

class RichTextBox;
class WindowRegistry;

// Form3: the help text from the program folder, printable on the default printer.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(WindowRegistry &registry);

    // Reads "readme.txt" from the program folder; a missing file leaves the box empty.
    void load();

    // The English switch: writes the English captions of the design's rows that have one.
    void writeEnglishCaptions();

private:
    void printText();

    WindowRegistry &registry_;
    RichTextBox *text_;
};

} // namespace vantrel::ui
