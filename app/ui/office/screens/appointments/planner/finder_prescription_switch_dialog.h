#pragma once

// The dialog of a control bar's switch button: the current prescription (marked, not choosable) and the
// other open prescriptions of its therapy type as cards; a tap on another card closes the dialog and
// hands that prescription over.

#include <functional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/entities/prescription_with_details.h"

// The cards' content: the current prescription first. Exposed for tests.
class FinderPrescriptionSwitchContent final : public QWidget {
    Q_OBJECT
public:
    FinderPrescriptionSwitchContent(const PrescriptionWithDetails& current, const std::vector<PrescriptionWithDetails>& alternatives,
                                    std::function<void(int alternativeIndex)> onChosen, QWidget* parent = nullptr);

    // The cards in order; the first (the current one) takes no tap.
    const QList<QWidget*>& cards() const { return cards_; }

private:
    QList<QWidget*> cards_;
};

QCoro::Task<void> showFinderPrescriptionSwitchDialog(QWidget* context, PrescriptionWithDetails current,
                                                     std::vector<PrescriptionWithDetails> alternatives,
                                                     std::function<void(const PrescriptionWithDetails&)> onSelected);
