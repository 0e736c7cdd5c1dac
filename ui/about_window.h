#pragma once

#include <QWidget>

namespace vantrel::ui {

class WindowRegistry;

// Form2: the product's name, version and maker; "Ok" closes it.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(WindowRegistry &registry);

    // Nothing to load: every creation shows the same texts.
    void load() {}
};

} // namespace vantrel::ui
