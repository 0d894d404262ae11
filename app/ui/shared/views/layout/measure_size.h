#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QSize>
#include <QWidget>

// Holds one child and tells its owner the child's size after layout: the first size, then each size that
// differs from the last one reported. The call comes after the current event (never from inside a layout
// pass), so the owner may relayout in it.
class MeasureSize final : public QWidget {
    Q_OBJECT
public:
    using OnChange = std::function<void(QSize)>;

    MeasureSize(QWidget* child, OnChange onChange, QWidget* parent = nullptr);

    void setOnChange(OnChange onChange) { onChange_ = std::move(onChange); }
    QWidget* child() const { return child_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measured(QSize size);

    QPointer<QWidget> child_;
    OnChange onChange_;
    std::optional<QSize> reported_;
};
