#pragma once

#include <QWidget>

#include <span>

namespace vantrel::ui {

class WindowRegistry;

// One row of the English captions: written into `control` of `window` ("Form1" or
// "Form3"); a row with tab >= 0 writes that tab's caption of the tab strip `control`.
struct EnglishCaption {
    const char *window;
    const char *control;
    int tab;
    const char *text;
};

// The English switch writes these in this order.
extern const std::span<const EnglishCaption> kEnglishCaptions;

// Form5: the first window of every run, asking for the interface language.
class StartupWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartupWindow(WindowRegistry &registry);

    // Nothing to load: the window only waits for the user's choice.
    void load() {}

private:
    void openInDutch();
    void openInEnglish();
    void writeEnglishCaptions();

    WindowRegistry &registry_;
    bool chosen_ = false;
};

} // namespace vantrel::ui
