#include "ui/platform/tab_strip.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace vantrel::ui {

namespace {

// The row of tabs: all tabs share the row's width equally, and the selected tab
// shows the focus while the strip (not the row) holds it.
class TabRow : public QTabBar {
public:
    explicit TabRow(QWidget *strip) : QTabBar(strip)
    {
        setFocusPolicy(Qt::NoFocus);
        setExpanding(false);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
        setDrawBase(false);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const int n = count();
        const int share = n > 0 ? width() / n : width();
        const int w = index == n - 1 ? width() - share * (n - 1) : share;
        return {w, QTabBar::tabSizeHint(index).height()};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    // A caption keeps the window's font while every caption fits its share of the row; when
    // one does not (a long caption among many tabs), all take a smaller size instead of being
    // cut off.
    void tabLayoutChange() override
    {
        const int n = count();
        if (n == 0 || !parentWidget())
            return;
        const int room = width() / n - style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
        QFont fitting = parentWidget()->font();
        for (qreal size = fitting.pointSizeF(); size > kSmallestCaption; size -= 0.25) {
            fitting.setPointSizeF(size);
            const QFontMetrics metrics(fitting);
            bool fits = true;
            for (int i = 0; i < n && fits; ++i)
                fits = metrics.horizontalAdvance(tabText(i)) <= room;
            if (fits)
                break;
        }
        if (font() != fitting)
            setFont(fitting);
    }

private:
    static constexpr qreal kSmallestCaption = 6.0;

    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        const int selected = currentIndex();
        auto paintTab = [&](int i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            option.state &= ~QStyle::State_HasFocus;
            if (i == selected && parentWidget()->hasFocus())
                option.state |= QStyle::State_HasFocus;
            painter.drawControl(QStyle::CE_TabBarTab, option);
        };
        // The selected tab last, so that it overlaps its neighbours.
        for (int i = 0; i < count(); ++i)
            if (i != selected)
                paintTab(i);
        if (selected >= 0)
            paintTab(selected);
    }
};

} // namespace

TabStrip::TabStrip(int tabCount, QWidget *parent) : QWidget(parent), row_(new TabRow(this))
{
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < tabCount; ++i) {
        row_->addTab(QString());
        auto *page = new QWidget(this);
        page->setObjectName(QStringLiteral("SSTab1_page%1").arg(i));
        pages_.push_back(page);
    }
    // The row lies above the pages, which are transparent there.
    row_->raise();
    connect(row_, &QTabBar::currentChanged, this, [this](int tab) {
        showPage(tab);
        emit currentChanged(tab);
    });
    showPage(row_->currentIndex());
}

int TabStrip::currentTab() const { return row_->currentIndex(); }

void TabStrip::setCurrentTab(int tab)
{
    if (tab >= 0 && tab < tabCount())
        row_->setCurrentIndex(tab);
}

QWidget *TabStrip::page(int tab) const
{
    return tab >= 0 && tab < tabCount() ? pages_[static_cast<std::size_t>(tab)] : nullptr;
}

void TabStrip::setTabCaption(qint16 tab, const QString &text)
{
    if (tab >= 0 && tab < tabCount()) {
        row_->setTabText(tab, text);
        // Assistive technology names the page of controls after its tab.
        pages_[static_cast<std::size_t>(tab)]->setAccessibleName(text);
        if (tab == currentTab())
            setAccessibleName(text);
    }
}

QString TabStrip::tabCaption(qint16 tab) const { return tab >= 0 && tab < tabCount() ? row_->tabText(tab) : QString(); }

int TabStrip::tabRowHeight() const { return row_->sizeHint().height(); }

void TabStrip::showPage(int tab)
{
    for (int i = 0; i < tabCount(); ++i)
        pages_[static_cast<std::size_t>(i)]->setVisible(i == tab);
    // The strip holds the focus: it is named after the tab in view.
    setAccessibleName(row_->tabText(tab));
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    row_->setGeometry(0, 0, width(), tabRowHeight());
    for (auto *page : pages_)
        page->setGeometry(rect());
}

void TabStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int top = tabRowHeight() - 1;
    const QRect panel(0, top, width(), height() - top);
    painter.fillRect(panel, palette().window());
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = panel;
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = row_->size();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

void TabStrip::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: setCurrentTab(currentTab() - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: setCurrentTab(currentTab() + 1); break;
    default: QWidget::keyPressEvent(event);
    }
}

void TabStrip::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    row_->update();
}

void TabStrip::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    row_->update();
}

} // namespace vantrel::ui
