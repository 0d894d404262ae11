#pragma once

#include <QFont>
#include <QString>

#include "app/ui/shared/views/chrome/tooltip_default.h"

// A tooltip with the text that opens only while the text does not fit: laid out on one line in the
// widget's font, it takes a second line or is wider than the widget (by more than half a pixel). While it
// fits, the tooltip waits a year, which is never.
class TooltipIfOverflowing final : public TooltipDefault {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNever = std::chrono::hours(24 * 365);

    TooltipIfOverflowing(const QString& text, QWidget* child, Scheduler& scheduler = Scheduler::system(),
                         QWidget* parent = nullptr);

    // Whether `text` on one line in `font` exceeds `availableWidth`. Never for an empty text, or a width that
    // is unbounded (infinite), not a number or not above 0.
    static bool textOverflows(const QString& text, const QFont& font, qreal availableWidth);

    bool overflows() const { return overflows_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    bool overflows_ = false;
};
