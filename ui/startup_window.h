#pragma once

#include <QWidget>

namespace vantrel::ui {

class WindowRegistry;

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
