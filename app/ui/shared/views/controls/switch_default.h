#pragma once

#include <functional>

#include <QAbstractButton>

// A switch whose thumb is the primary colour (on-primary with onPrimary) and whose track is that colour
// at alpha 100 in both positions, without an outline: the thumb's side alone shows the state.
class SwitchDefault final : public QAbstractButton {
    Q_OBJECT
public:
    SwitchDefault(bool value, std::function<void(bool)> onChanged, bool onPrimary = false, QWidget* parent = nullptr);

    bool value() const { return value_; }
    void setValue(bool value);
    QColor thumbColor() const;
    QColor trackColor() const;

    QSize sizeHint() const override { return {52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    bool value_;
    std::function<void(bool)> onChanged_;
    bool onPrimary_;
};
