#pragma once

// One complaint the patient described in the questionnaire: its description (or "Beschwerde N"), how long
// it lasts, the pain level and the kinds of pain, beside the reject and accept buttons.

#include <functional>

#include <QStringList>
#include <QWidget>

#include "platform/values/row.h"

class ProposalDecisionButtons;

class ProposalComplaintItem final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onAccept;
        std::function<void()> onReject;
    };

    // `index` counts from 0 among the proposal's complaints.
    ProposalComplaintItem(int index, const Row& item, Callbacks callbacks, QWidget* parent = nullptr);

    // The texts shown, top to bottom.
    QStringList lines() const { return lines_; }
    ProposalDecisionButtons* buttons() const { return buttons_; }

private:
    QStringList lines_;
    ProposalDecisionButtons* buttons_ = nullptr;
};
