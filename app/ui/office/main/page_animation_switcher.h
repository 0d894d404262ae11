#pragma once

#include <QPointer>
#include <QWidget>

class QParallelAnimationGroup;

// Shows one page at a time and slides the next one in: 300 ms, eased in and out (0.42, 0, 0.58, 1). The
// new page starts one page away in `direction` (+1 or −1) and the old one leaves the other way, sideways
// in portrait and up or down in landscape.
class PageAnimationSwitcher final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;

    explicit PageAnimationSwitcher(QWidget* parent = nullptr);

    // Takes the page in (as a child) and shows it; the first page shows without a slide.
    void showPage(QWidget* page, int direction, bool vertical);
    QWidget* currentPage() const { return current_; }
    bool isAnimating() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void finish();

    QPointer<QWidget> current_;
    QPointer<QWidget> leaving_;
    QPointer<QParallelAnimationGroup> animation_;
};
