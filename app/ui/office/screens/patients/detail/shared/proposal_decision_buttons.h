#pragma once

// The reject and accept buttons beside every proposed field and complaint item: square tinted buttons
// with a close and a check symbol.

#include <functional>

#include <QColor>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/icons/symbol.h"

// One 40 × 40 button: its colour at 15 % as fill, a border in the colour, the symbol at 20.
class ProposalDecisionButton final : public ClickableSurface {
    Q_OBJECT
public:
    ProposalDecisionButton(Symbol icon, std::function<void()> onTap, QColor color, QWidget* parent = nullptr);

    Symbol icon() const { return icon_; }
    QColor color() const { return color_; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol icon_;
    QColor color_;
};

// Reject (close, the theme's error colour), 8 apart, accept (check, green).
class ProposalDecisionButtons final : public QWidget {
    Q_OBJECT
public:
    ProposalDecisionButtons(std::function<void()> onAccept, std::function<void()> onReject, QWidget* parent = nullptr);

    ProposalDecisionButton* acceptButton() const { return accept_; }
    ProposalDecisionButton* rejectButton() const { return reject_; }

private:
    ProposalDecisionButton* reject_;
    ProposalDecisionButton* accept_;
};
