#pragma once

#include <functional>

#include <QString>
#include <QWidget>

// A selectable pill of a wizard step: the label on the primary colour at 12 % with a primary border when
// selected, else on on-primary at 55 % with a faint border. A click calls onTap.
class WizardChoiceChip final : public QWidget {
    Q_OBJECT
public:
    WizardChoiceChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString label_;
    bool selected_;
    std::function<void()> onTap_;
};
