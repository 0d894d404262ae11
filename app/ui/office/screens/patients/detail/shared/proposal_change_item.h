#pragma once

// One proposed master-data field in the review: symbol, label, the current value (or "nicht hinterlegt"),
// an arrow, the proposed value, and the reject and accept buttons. Also used wherever a single old/new
// value pair is offered for taking over.

#include <functional>

#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"

class ProposalDecisionButtons;
class StatusPill;

// The symbol of a patient column: person, birthday, address, phone, mail, doctor, insurance, else edit.
Symbol masterDataIconForKey(const QString& key);

class ProposalChangeItem final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        Symbol icon;
        QString label;
        QString oldValue;
        QString newValue;
    };
    struct Callbacks {
        std::function<void()> onAccept;
        std::function<void()> onReject;
    };

    ProposalChangeItem(Values values, Callbacks callbacks, QWidget* parent = nullptr);

    const Values& values() const { return values_; }
    // Whether the old value shows as "nicht hinterlegt" instead of a pill.
    bool showsNoOldValue() const { return !oldPill_; }
    StatusPill* oldPill() const { return oldPill_; }
    StatusPill* newPill() const { return newPill_; }
    ProposalDecisionButtons* buttons() const { return buttons_; }

private:
    Values values_;
    StatusPill* oldPill_ = nullptr;
    StatusPill* newPill_ = nullptr;
    ProposalDecisionButtons* buttons_ = nullptr;
};
