#include "ui/about_window.h"

#include "ui/layout_tables.h"
#include "ui/pictures.h"
#include "ui/platform/controls.h"
#include "ui/platform/window_registry.h"

#include <QPushButton>

namespace vantrel::ui {

namespace {

// The designed face is a Windows bitmap font; take the closest sans that is installed.
QFont designedFont(int pointSize, int weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace

AboutWindow::AboutWindow(WindowRegistry &registry)
{
    const auto &table = layout::kAboutWindow;
    setClientArea(this, table);
    setWindowIcon(pictures::informationIcon());

    auto *image = addControl<QLabel>(this, table, "Image1");
    image->setPixmap(pictures::informationSign());
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *title = addLabel(this, table, "Label1");
    title->setFont(designedFont(24, 700));
    auto *version = addLabel(this, table, "Label2");
    version->setFont(designedFont(12, 400));
    // The version overlaps the title's box and must stay readable below the name.
    version->raise();
    addLabel(this, table, "Label3");
    addLabel(this, table, "Label4");

    auto *ok = addControl<QPushButton>(this, table, "Command1");
    ok->setText(QString::fromUtf8(table.control("Command1").text));
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    ok->setFocus();

    // Made after the English switch, it reads the language the author chose.
    if (registry.language() == Language::English) {
        setWindowTitle(QString::fromUtf8(table.english));
        applyEnglishCaptions(table,
                             [this](const char *name) { return findChild<QWidget *>(QString::fromLatin1(name)); });
    }
}

} // namespace vantrel::ui
