#pragma once

// Which statutory prescriptions are ready to bill, and the billing centre's CSV of them. A pure function
// of the rows it is given and "now": nothing is loaded, cached or written here (GkvBillingService loads).
//
// Decided: every list is walked once. Patients, treatments and insurers are looked up through hash maps by
// id (insurers also by their name in lower case), appointments are grouped by prescription and tariffs by
// position number; the lookups answer what walking the whole list would (the first insurer of an id or
// name, the last tariff of a kind), so a practice's full history costs one pass.

#include <optional>
#include <utility>
#include <vector>

#include <QSet>
#include <QString>

#include "app/data/billing/gkv/gkv_billable_prescription.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/treatment.h"
#include "platform/values/date_time.h"

struct GkvBillingInputs {
    // Prescriptions listed by a billing run that was not rejected.
    QSet<qint64> alreadyBilledPrescriptionIds;
    std::vector<AppointmentTreatment> appointmentTreatments;
    std::vector<Appointment> appointments;
    std::vector<HealthInsurer> insurers;
    std::vector<Patient> patients;
    std::vector<Prescription> prescriptions;
    std::vector<GkvTariff> tariffs;
    std::vector<Treatment> treatments;
    // Local date and time: the reference day of a prescription without date, and the payment deadline.
    DateTime now;
};

// The insurer a prescription is billed to: its display name (never empty) and the IK of the matched
// imported insurer.
struct GkvResolvedInsurer {
    QString name;
    std::optional<QString> ik;
    bool operator==(const GkvResolvedInsurer&) const = default;
};

class GkvBilling {
public:
    static constexpr const char* kNoInsurerName = "Ohne Kostenträger";
    static constexpr const char* kExportHeader
        = "praxis_ik;kasse_ik;kasse_name;rezept_id;patient;kvnr;geburtsdatum;verordnungsdatum;rezeptart;arzt_bsnr;"
          "arzt_lanr;icd10;indikationsschluessel;genehmigung;positionsnummer;leistung;behandlungsdaten;anzahl;"
          "einzelpreis_cent;summe_cent;zuzahlung_rezept_cent;zuzahlungskennzeichen;zuzahlung_einbehalten_cent";

    // The statutory prescriptions ready to bill or still blocked, sorted by insurer name. Left out: those
    // without id, deleted, placeholders ("orphan"), not insured by law (exactly "law"), already billed, and
    // those not marked billable by hand that lack their number of completed appointments.
    static std::vector<GkvBillablePrescription> computeBillable(const GkvBillingInputs& inputs);

    // The tariff price of a position: the last live tariff of the position number for the insurer's IK,
    // else the last one for every insurer (no IK), else `fallbackCents`; `fallbackCents` also for an empty
    // position number. Validity dates and regions are not considered.
    static qint64 resolveTariffPriceCents(qint64 fallbackCents, const std::optional<QString>& insurerIk,
                                          const QString& positionNumber, const std::vector<GkvTariff>& tariffs);

    // The patient's linked insurer; else the first imported insurer whose name matches the prescription's
    // (or else the patient's) insurance name in any case; else that name without IK ("Ohne Kostenträger"
    // when there is none).
    static GkvResolvedInsurer resolveInsurer(const std::vector<HealthInsurer>& insurers,
                                             const std::optional<Patient>& patient, const Prescription& prescription);

    // The billing file: the header, then one line per position of each prescription in the given order,
    // 23 fields separated by ";", lines joined by CR LF without one after the last.
    static QString buildExportCsv(const std::vector<GkvBillablePrescription>& billable, const QString& practiceIk);
};

// The label of a billing run's stored status: "Erstellt", "Eingereicht", "Bezahlt", "Abgesetzt"; any other
// value reads "Erstellt".
QString gkvBillingRunStatusLabel(const QString& status);
