#pragma once

// "Werte aus dem Rezept übernehmen": the card that lists where the patient's data printed on the
// prescription differs from the patient's record, row by row with the record's value and the
// prescription's, to take over or reject one at a time or all at once. When the last row is settled the
// card keeps showing the rows it had, fades out (500 ms) and then collapses (400 ms); new rows bring it
// back at once.

#include <functional>
#include <vector>

#include <QStringList>

#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/services/prescriptions/prescription_patient_diff.h"
#include "app/ui/office/screens/patients/detail/shared/review_card.h"
#include "app/ui/shared/views/icons/symbol.h"

class PatientDiffSection final : public ReviewCard {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& key)> accept;
        std::function<void(const QString& key)> reject;
        std::function<void(const QStringList& keys)> acceptAll;
        std::function<void(const QStringList& keys)> rejectAll;
    };

    PatientDiffSection(Callbacks callbacks, Scheduler& scheduler, QWidget* parent = nullptr);
    ~PatientDiffSection() override;

    static bool hasDiffs(const Patient& patient, const Prescription& prescription);
    static int diffCount(const Patient& patient, const Prescription& prescription);
    // Names, birth date, the four address keys, anything else.
    static Symbol iconForKey(const QString& key);

    // The rows of this patient and prescription.
    void setValues(const Patient& patient, const Prescription& prescription);

    const std::vector<PatientDiffEntry>& shownEntries() const { return remembered_; }
    std::vector<ProposalChangeItem*> items() const { return rows(); }

private:
    void render();
    void rebuildSection(int count);
    QStringList shownKeys() const;

    Callbacks callbacks_;
    std::vector<PatientDiffEntry> remembered_;
    bool shown_ = false;
    QString renderedKey_;
};
