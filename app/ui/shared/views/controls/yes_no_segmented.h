#pragma once

#include <functional>
#include <optional>

#include <QWidget>

class QAbstractButton;

// Two segments "Ja" (true) and "Nein" (false) in a rounded box; the one equal to `value` is filled (the
// primary colour for "Ja", on-primary-container at 45 % for "Nein"); without a value neither is. A click
// reports the segment's value.
class YesNoSegmented final : public QWidget {
    Q_OBJECT
public:
    YesNoSegmented(std::optional<bool> value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    QAbstractButton* yesSegment() const { return yes_; }
    QAbstractButton* noSegment() const { return no_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* yes_;
    QAbstractButton* no_;
};
