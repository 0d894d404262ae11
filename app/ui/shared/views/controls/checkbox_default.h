#pragma once

#include <functional>

#include <optional>

#include <QAbstractButton>
#include <QColor>

// A compact check box: filled in on-primary with the tick in the primary colour when ticked, a 2-pixel
// on-primary border, corners of 4. A click reports the new value; the owner passes it back.
class CheckboxDefault final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 18;

    CheckboxDefault(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    bool value() const { return value_; }
    void setValue(bool value);
    // The border and fill colour and the tick's: on-primary and primary unless set.
    void setColors(const QColor& border, const QColor& tick);

    QSize sizeHint() const override { return {kSize + 8, kSize + 8}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    bool value_;
    std::function<void(bool)> onChanged_;
    std::optional<QColor> border_;
    std::optional<QColor> tick_;
};
