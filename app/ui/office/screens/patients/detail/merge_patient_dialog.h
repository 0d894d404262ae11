#pragma once

// The dialog that picks the duplicate to merge into the open patient: one row per candidate with its
// details and a warning when the birth dates differ; tapping a row answers its id, both buttons nothing.

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/patient.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"

class QWidget;

// Birth date, phone, city and e-mail that are there, joined by " · "; "keine weiteren Angaben" otherwise.
QString mergeCandidateDetails(const Patient& patient);
// Both birth dates are there and differ in year, month or day.
bool birthDatesDiffer(const Patient& a, const Patient& b);

// One candidate: name, details and the birth-date warning; a click reports the candidate's id.
class MergeCandidateRow final : public ClickableSurface {
    Q_OBJECT
public:
    MergeCandidateRow(const Patient& open, const Patient& candidate, QWidget* parent = nullptr);
    qint64 candidateId() const { return candidateId_; }
    bool showsBirthDateWarning() const { return warning_; }

signals:
    void chosen(qint64 candidateId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 candidateId_ = 0;
    bool warning_ = false;
};

// "Patienten zusammenführen" over `context`; the chosen candidate's id, none otherwise.
QCoro::Task<std::optional<qint64>> showMergePatientDialog(QWidget* context, Patient open, std::vector<Patient> candidates);
