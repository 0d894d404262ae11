#pragma once

// "Behandlungen": which catalogue treatments the prescription covers and, in "Anzahl pro Behandlung", how
// many units of each. A row's count field keeps what the user types until it loses focus; "−" and "+"
// step within 1 to 999, leaving the field only raises a value below 1 to 1.

#include <functional>
#include <map>
#include <vector>

#include <QList>
#include <QWidget>

#include "app/data/entities/treatment.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

class BaseText;
class QLineEdit;
class QToolButton;

// One treatment's count: the name (and short name), "×n" while read, or the stepper while edited.
class TreatmentCountRow final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(qint64 count)> changed;
        std::function<void()> remove;
    };

    TreatmentCountRow(const Treatment& treatment, qint64 count, bool editable, Callbacks callbacks,
                      QWidget* parent = nullptr);

    // The count from outside; the field shows it unless the user is typing in it.
    void setCount(qint64 count);
    qint64 count() const { return count_; }
    QLineEdit* field() const { return field_; }
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QToolButton* removeButton() const { return remove_; }
    // "−" (-1) and "+" (+1): the field's number (else the count), stepped and kept within 1..999.
    void bump(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFocusLost();
    void showCount();

    qint64 count_;
    Callbacks callbacks_;
    QLineEdit* field_ = nullptr;
    QToolButton* minus_ = nullptr;
    QToolButton* plus_ = nullptr;
    QToolButton* remove_ = nullptr;
    BaseText* readCount_ = nullptr;
};

class TreatmentCountList final : public QWidget {
    Q_OBJECT
public:
    TreatmentCountList(const QList<Treatment>& selected, const std::map<qint64, qint64>& counts, bool editable,
                       std::function<void(qint64 treatmentId, qint64 count)> changed,
                       std::function<void(qint64 treatmentId)> remove, QWidget* parent = nullptr);

    void setCounts(const std::map<qint64, qint64>& counts);
    const std::vector<TreatmentCountRow*>& rows() const { return rows_; }

private:
    std::vector<TreatmentCountRow*> rows_;
    std::vector<qint64> ids_;
};

class PrescriptionTreatmentsSection final : public PrescriptionCard {
    Q_OBJECT
public:
    PrescriptionTreatmentsSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                  QWidget* parent = nullptr);

    TreatmentCountList* countList() const { return countList_; }
    // The options the multi-select offers: the therapy type's treatments without initial consultations.
    QList<Treatment> selectableOptions() const;

protected:
    QString key() const override;
    Section* buildSection() override;
    void refreshLive() override;

private:
    TreatmentCountList* countList_ = nullptr;
};
