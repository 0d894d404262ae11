#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"

// A selectable card of a wizard step: the symbol in a tinted square, the title and description, and the
// round tick; the primary colour marks the selected one. A click calls onTap.
class WizardChoiceCard final : public QWidget {
    Q_OBJECT
public:
    WizardChoiceCard(Symbol icon, const QString& title, const QString& subtitle, bool selected, std::function<void()> onTap,
                     QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    QColor backgroundColor() const;
    QColor borderColor() const;
    QString title() const { return title_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Symbol icon_;
    QString title_;
    QString subtitle_;
    bool selected_;
    std::function<void()> onTap_;
};
