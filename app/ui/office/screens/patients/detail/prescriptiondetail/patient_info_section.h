#pragma once

// The people printed on a prescription, as the form states them (not the patient record or the practice):
// "Patienteninformationen", "Arztinformationen" and "Arztpraxisinformationen". Read rows open the form
// with their field focused; below 450 pixels of screen width each input takes its own row.

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

inline constexpr int kPrescriptionPairsFromWidth = 450;

class PatientInfoSection final : public PrescriptionCard {
    Q_OBJECT
public:
    PatientInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context, QWidget* parent = nullptr);

protected:
    QString key() const override;
    Section* buildSection() override;
    void refreshLive() override;

private:
    FieldText* firstName_ = nullptr;
    FieldText* street_ = nullptr;
};

class DoctorInfoSection final : public PrescriptionCard {
    Q_OBJECT
public:
    DoctorInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context, QWidget* parent = nullptr);

protected:
    QString key() const override;
    Section* buildSection() override;
};

class OfficeInfoSection final : public PrescriptionCard {
    Q_OBJECT
public:
    OfficeInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context, QWidget* parent = nullptr);

protected:
    QString key() const override;
    Section* buildSection() override;
    void refreshLive() override;

private:
    FieldText* street_ = nullptr;
};
