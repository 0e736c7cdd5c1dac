#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QTabBar;

namespace vantrel::ui {

// A tabbed panel: one row of equally wide tabs over a panel, and one page of controls
// per tab. Every page covers the whole strip, so a control placed on a page is measured
// from the strip's own corner, the row of tabs included, as the layout tables give the
// places. Only the selected tab's page is shown. The strip itself takes the focus and
// switches tabs with the arrow keys: the row of tabs is one stop of the window's focus
// order, and Tab goes on to the controls of the page in view.
class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(int tabCount, QWidget *parent = nullptr);

    int tabCount() const { return static_cast<int>(pages_.size()); }
    int currentTab() const;
    void setCurrentTab(int tab);

    // The page that holds tab `tab`'s controls.
    QWidget *page(int tab) const;

    // Captions are written and read by tab number; a number without a tab is ignored.
    void setTabCaption(qint16 tab, const QString &text);
    QString tabCaption(qint16 tab) const;

    // Height of the row of tabs, in pixels: controls lie below it.
    int tabRowHeight() const;

signals:
    void currentChanged(int tab);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showPage(int tab);

    QTabBar *row_;
    std::vector<QWidget *> pages_;
};

} // namespace vantrel::ui
