#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QString>

struct FlatChipOptions {
    QString label;
    bool selected = false;
    // Called with the chip's new state after a click; the chip shows it at once.
    std::function<void(bool selected)> onSelected;
    // The fill of the selected chip; the primary colour when none.
    std::optional<QColor> accent;
    // A check mark before the label while selected, the label at the start and the line in the accent;
    // unmarked, the label is centred and the line is on-primary.
    bool marked = false;
};

// The kit's filter chip: flat, in the rounded L shape, the label in on-primary, filled with its accent
// when selected and lightened under the pointer.
class FlatChip final : public QAbstractButton {
    Q_OBJECT
public:
    using Options = FlatChipOptions;

    explicit FlatChip(Options options, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
