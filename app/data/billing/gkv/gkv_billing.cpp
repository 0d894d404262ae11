/*
 * Finds the statutory prescriptions that can be billed, prices them and writes them as CSV.
 * computeBillable indexes the input lists, picks prescriptions with isListed, sorts them by
 * insurer name and fills one result per pick. That filling has a fixed order: the insurer's IK
 * selects the tariff prices, the priced positions give the total, and the total gives the
 * co-payment. The indexes and work lists point into the inputs, which must stay unchanged during
 * the call. buildExportCsv then turns the positions of such results into lines.
 */
#include "app/data/billing/gkv/gkv_billing.h"

#include <algorithm>
#include <unordered_map>

#include <QHash>
#include <QVarLengthArray>
#include <QStringList>

#include "app/data/billing/gkv/gkv_co_payment.h"
#include "app/data/billing/gkv/gkv_enums.h"
#include "app/data/billing/gkv/gkv_prescription_validator.h"
#include "app/data/entities/appointment_status.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

// Rows by id. Ids are dense integers, which the identity hash of the standard map spreads well.
template<class V>
using IdMap = std::unordered_map<qint64, V>;

// A prescription's completed appointments and an appointment's treatments, mostly a handful each: kept
// inline in the map's node instead of one more allocation per entry.
using AppointmentList = QVarLengthArray<const Appointment*, 16>;
using TreatmentIds = QVarLengthArray<qint64, 4>;

// The default fallback suits maps of pointers, where an unknown id gives null; a map of other
// values needs its own fallback.
template<class V>
V valueOr(const IdMap<V>& map, qint64 id, V fallback = nullptr)
{
    const auto found = map.find(id);
    return found == map.end() ? fallback : found->second;
}

// The imported insurers by id and by trimmed lower-case name; the first of each wins, as a walk would find.
class InsurerIndex {
public:
    // Stores pointers to the elements, so the vector must outlive the index and not change
    // meanwhile.
    explicit InsurerIndex(const std::vector<HealthInsurer>& insurers)
    {
        byId_.reserve(qsizetype(insurers.size()));
        byName_.reserve(qsizetype(insurers.size()));
        for (const HealthInsurer& insurer : insurers) {
            // Id and name are entered independently: an insurer without an id can still be found
            // by name.
            if (insurer.id && !byId_.contains(*insurer.id))
                byId_.insert(*insurer.id, &insurer);
            const QString name = insurer.name.trimmed().toLower();
            if (!byName_.contains(name))
                byName_.insert(name, &insurer);
        }
    }

    // Tries the patient's linked insurer, then the name on the prescription, then the patient's
    // insurer name, and last the placeholder name. The patient's name counts only when the
    // prescription's is blank. A name that matches no imported insurer is kept but has no IK,
    // which computeBillable reports as an error.
    GkvResolvedInsurer resolve(const Patient* patient, const Prescription& prescription) const
    {
        if (patient && patient->insurerId) {
            // value() gives a null pointer for an unknown id, so a link to an insurer that was not
            // imported falls through to the names.
            if (const HealthInsurer* linked = byId_.value(*patient->insurerId))
                return {linked->name, linked->ik};
        }
        QString name = prescription.insuranceCompany.value_or(QString()).trimmed();
        if (name.isEmpty() && patient)
            name = patient->insuranceCompany.value_or(QString()).trimmed();
        if (!name.isEmpty()) {
            if (const HealthInsurer* named = byName_.value(name.toLower()))
                return {named->name, named->ik};
            return {name, std::nullopt};
        }
        return {QString::fromUtf8(GkvBilling::kNoInsurerName), std::nullopt};
    }

private:
    QHash<qint64, const HealthInsurer*> byId_;
    QHash<QString, const HealthInsurer*> byName_;
};

// The live tariffs by position number: the last price for every insurer (no IK) and the last price per IK,
// which is what walking the list in order and letting a later match replace an earlier one gives.
class TariffIndex {
public:
    // Copies numbers and prices, so unlike InsurerIndex it does not depend on the vector
    // afterwards.
    explicit TariffIndex(const std::vector<GkvTariff>& tariffs)
    {
        for (const GkvTariff& tariff : tariffs) {
            if (tariff.deleted)
                continue;
            Matches& matches = byPosition_[tariff.positionNumber];
            // An empty IK counts as none, so such a tariff applies to all insurers.
            if (!tariff.insurerIk || tariff.insurerIk->isEmpty())
                matches.general = tariff.priceCents;
            else
                matches.byInsurerIk.insert(*tariff.insurerIk, tariff.priceCents);
        }
    }

    // A price for the insurer's IK beats the general one wherever the two stand in the list. With
    // 2000 in general and 2200 for one IK, that insurer gets 2200 and others get 2000. The
    // fallback is used for an empty or unknown position number, or when only other insurers have a
    // price.
    qint64 priceCents(qint64 fallbackCents, const std::optional<QString>& insurerIk, const QString& positionNumber) const
    {
        if (positionNumber.isEmpty())
            return fallbackCents;
        const auto found = byPosition_.constFind(positionNumber);
        if (found == byPosition_.constEnd())
            return fallbackCents;
        if (insurerIk) {
            const auto specific = found->byInsurerIk.constFind(*insurerIk);
            if (specific != found->byInsurerIk.constEnd())
                return *specific;
        }
        return found->general.value_or(fallbackCents);
    }

private:
    // The prices of one position number; `general` stays absent when its tariffs all name an
    // insurer.
    struct Matches {
        std::optional<qint64> general;
        QHash<QString, qint64> byInsurerIk;
    };
    QHash<QString, Matches> byPosition_;
};

// Walks from each appointment over its treatment links and adds the appointment's start to the
// treatment's position. The number of dates is the billed quantity: one treatment given in two
// appointments makes one position with two dates. Appointments without an id or links, and
// treatments that are deleted or unknown, add nothing.
std::vector<GkvBillingPosition> buildPositions(const AppointmentList& completed,
                                               const IdMap<TreatmentIds>& treatmentIdsByAppointment,
                                               const IdMap<const Treatment*>& treatments,
                                               const TariffIndex& tariffs, const std::optional<QString>& insurerIk)
{
    // A position is one position number and treatment; the position number is the treatment's own, so the
    // treatment id alone tells the positions apart. Few treatments per prescription: a short list beats a map.
    std::vector<const Treatment*> seen;
    // Runs parallel to `seen`: positions[i] belongs to seen[i] until the sort at the end.
    std::vector<GkvBillingPosition> positions;
    for (const Appointment* appointment : completed) {
        if (!appointment->id)
            continue;
        const auto links = treatmentIdsByAppointment.find(*appointment->id);
        if (links == treatmentIdsByAppointment.end())
            continue;
        for (const qint64 treatmentId : links->second) {
            const Treatment* treatment = valueOr(treatments, treatmentId);
            if (!treatment || treatment->deleted)
                continue;
            // Comparing pointers is enough, because the treatment map holds one pointer per id.
            const auto known = std::find(seen.begin(), seen.end(), treatment);
            if (known != seen.end()) {
                positions[std::size_t(known - seen.begin())].dates.push_back(appointment->start);
                continue;
            }
            seen.push_back(treatment);
            GkvBillingPosition position;
            position.positionNumber = treatment->positionNumber.value_or(QString()).trimmed();
            position.description = treatment->name;
            position.dates.reserve(completed.size());
            position.dates.push_back(appointment->start);
            positions.push_back(std::move(position));
        }
    }
    // Prices must be set before the sort below, while seen[i] still belongs to positions[i];
    // afterwards a position could take the fallback price of another treatment.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        GkvBillingPosition& position = positions[i];
        // The appointments come in input order, but the dates of a position are promised
        // ascending.
        std::sort(position.dates.begin(), position.dates.end());
        position.unitPriceCents = tariffs.priceCents(seen[i]->priceCents, insurerIk, position.positionNumber);
    }
    // By position number, equal ones in first-seen order; an insertion sort, as there are only a few.
    for (std::size_t i = 1; i < positions.size(); ++i) {
        // The strict comparison stops at an equal neighbour, which keeps the first-seen order.
        // Numbers compare as text, so an empty one comes first: "B", "", "A" becomes "", "A", "B".
        for (std::size_t j = i; j > 0 && positions[j].positionNumber < positions[j - 1].positionNumber; --j)
            std::swap(positions[j], positions[j - 1]);
    }
    return positions;
}

GkvValidationIssue issue(GkvIssueSeverity severity, const QString& field, const QString& message)
{
    return GkvValidationIssue{severity, field, message};
}

// The co-payment, its mark and the collected amount; the open-payment warning when the mark stays absent.
void settleCoPayment(GkvBillablePrescription& billable, const DateTime& now)
{
    // Expects positions with their prices already set, because the co-payment is worked out from
    // their total.
    const Prescription& prescription = billable.prescription;
    const std::optional<Patient>& patient = billable.patient;
    // One source is enough: the prescription's own status or the flag on the patient.
    const bool exempt = gkvCoPaymentStatusFromDbValue(prescription.coPaymentStatus) == GkvCoPaymentStatus::exempt
                        || (patient && patient->coPaymentExempt);
    const std::optional<DateTime> birthDate
        = patient && patient->birthDate ? patient->birthDate : prescription.birthDate;
    // Age is judged on the prescription's date, so a patient who has come of age since then still
    // counts as a minor. The current time stands in only when the date is missing.
    const bool minor = GkvCoPayment::isMinorAt(birthDate, prescription.date.value_or(now));
    billable.coPaymentCents = GkvCoPayment::forPrescription(exempt, minor, billable.totalCents());
    // The amount is set even without a status, but there is no mark and no warning;
    // computeBillable has already added the "co_payment" error for this case.
    if (!prescription.coPaymentStatus)
        return;

    const qint64 collected = prescription.coPaymentCollectedCents.value_or(0);
    const std::optional<DateTime>& requestSent = prescription.coPaymentReminderSentAt;
    // The order decides when several cases apply. An exempt patient gets 1 even if the amount
    // comes out as 0, and money collected gives 3 even after the deadline has passed. A part
    // payment is enough: 500 collected of 1500 due gives 3. If no case fits, the mark stays
    // absent.
    if (exempt || minor)
        billable.coPaymentMark = 1;
    else if (billable.coPaymentCents <= 0)
        billable.coPaymentMark = 0;
    else if (collected > 0)
        billable.coPaymentMark = 3;
    else if (requestSent && now.isAfter(GkvCoPayment::paymentDeadline(*requestSent)))
        billable.coPaymentMark = 2;

    // With other marks the collected amount stays 0, even if the prescription has one recorded.
    if (billable.coPaymentMark == 3)
        billable.coPaymentCollectedCents = collected;
    if (billable.coPaymentMark)
        return;
    // Both messages are warnings, so an open co-payment alone does not make isReady false.
    if (requestSent) {
        billable.issues.push_back(issue(GkvIssueSeverity::warning, u"co_payment_open"_s,
                                        u"Zahlungsfrist der Aufforderung läuft noch bis "_s
                                            + DateTimeFormatting::formattedDate(GkvCoPayment::paymentDeadline(*requestSent))
                                            + u" — danach ist die Abrechnung mit Kennzeichen 2 möglich."_s));
    } else {
        billable.issues.push_back(
            issue(GkvIssueSeverity::warning, u"co_payment_open"_s,
                  u"Zuzahlung offen — erst kassieren oder die schriftliche Zahlungsaufforderung erstellen "
                  u"(Rezept-Detail, Section \"Zuzahlung\")."_s));
    }
}

bool isListed(const Prescription& prescription, const QSet<qint64>& alreadyBilled, qint64 completedCount)
{
    // Also guards the dereference of the id in the next check.
    if (!prescription.id || prescription.deleted || prescription.isOrphan())
        return false;
    if (prescription.insuredType != u"law"_s || alreadyBilled.contains(*prescription.id))
        return false;
    // Skips the count, so a prescription can be listed without a completed appointment; it then
    // has no positions and gets the "positions" error.
    if (prescription.manuallyBillable)
        return true;
    const qint64 needed = prescription.numberOfAppointments.value_or(0);
    // A missing or zero number must not pass, or 0 completed of 0 needed would list the
    // prescription. With 6 needed, 5 completed are too few, while 6 or 7 are enough.
    return needed > 0 && completedCount >= needed;
}

// Semicolons become commas and every run of line breaks one blank, so a value never splits a line or field.
QString cleaned(const QString& text)
{
    // "A;B", two line breaks and "C" come out as "A,B C".
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            if (!inBreak)
                out += u' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += c == u';' ? u',' : c;
    }
    return out;
}

// A missing value becomes an empty field, which keeps the later columns in their place.
QString cleaned(const std::optional<QString>& text)
{
    return text ? cleaned(*text) : QString();
}

// A field that holds the separator, a quote or a line break goes in quotes with its quotes doubled, so
// standard readers keep it whole; every other field is written as it is.
QString csvField(const QString& value)
{
    if (!value.contains(u';') && !value.contains(u'"') && !value.contains(u'\r') && !value.contains(u'\n'))
        return value;
    // Works on a copy, as replace changes the string in place: 5" tape becomes "5"" tape".
    return u'"' + QString(value).replace(u'"', u"\"\""_s) + u'"';
}

QString csvDate(const std::optional<DateTime>& value)
{
    return value ? DateTimeFormatting::formattedDate(*value) : QString();
}

} // namespace

std::vector<GkvBillablePrescription> GkvBilling::computeBillable(const GkvBillingInputs& inputs)
{
    // Rows without an id are left out here and in the treatments. When an id occurs twice the last
    // row wins, unlike in InsurerIndex, where the first does.
    IdMap<const Patient*> patients;
    patients.reserve(inputs.patients.size());
    for (const Patient& patient : inputs.patients) {
        if (patient.id)
            patients[*patient.id] = &patient;
    }
    IdMap<const Treatment*> treatments;
    treatments.reserve(inputs.treatments.size());
    for (const Treatment& treatment : inputs.treatments) {
        if (treatment.id)
            treatments[*treatment.id] = &treatment;
    }
    IdMap<AppointmentList> completedByPrescription;
    completedByPrescription.reserve(inputs.prescriptions.size());
    for (const Appointment& appointment : inputs.appointments) {
        // This one filter decides three things: which appointments count towards the prescribed
        // number, which dates are billed, and which start can be the first treatment date.
        if (!appointment.prescriptionId || appointment.deleted || appointment.nonBillable
            || appointment.appointmentStatus() != AppointmentStatus::completed)
            continue;
        completedByPrescription[*appointment.prescriptionId].push_back(&appointment);
    }
    IdMap<TreatmentIds> treatmentIdsByAppointment;
    treatmentIdsByAppointment.reserve(inputs.appointmentTreatments.size());
    for (const AppointmentTreatment& link : inputs.appointmentTreatments)
        treatmentIdsByAppointment[link.appointmentId].push_back(link.treatmentId);
    const InsurerIndex insurers(inputs.insurers);
    const TariffIndex tariffs(inputs.tariffs);
    // Declared outside the loop because `listed` keeps pointers to it.
    const AppointmentList noAppointments;

    // The listed prescriptions first, in insurer order, so that each billable value is built once in its
    // place and never moved (they are large).
    struct Listed {
        // The pointers lead into the inputs and into completedByPrescription, so neither may
        // change while `listed` is in use.
        const Prescription* prescription;
        const Patient* patient;
        const AppointmentList* completed;
        GkvResolvedInsurer insurer;
    };
    std::vector<Listed> listed;
    for (const Prescription& prescription : inputs.prescriptions) {
        // A prescription without an id gets the empty list here and is then turned away by
        // isListed.
        const auto group = prescription.id ? completedByPrescription.find(*prescription.id)
                                           : completedByPrescription.end();
        const AppointmentList* completed
            = group == completedByPrescription.end() ? &noAppointments : &group->second;
        if (!isListed(prescription, inputs.alreadyBilledPrescriptionIds, qint64(completed->size())))
            continue;
        // Null when the prescription names no patient or an unknown one; the insurer and the name
        // then come from the prescription itself.
        const Patient* patient = prescription.patientId ? valueOr(patients, *prescription.patientId) : nullptr;
        listed.push_back({&prescription, patient, completed, insurers.resolve(patient, prescription)});
    }
    // Stable, so prescriptions of one insurer keep their input order. The comparison is
    // case-sensitive.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.insurer.name < b.insurer.name; });

    std::vector<GkvBillablePrescription> result(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Listed& entry = listed[i];
        const Prescription& prescription = *entry.prescription;
        const GkvResolvedInsurer& insurer = entry.insurer;
        GkvBillablePrescription& billable = result[i];
        billable.prescription = prescription;
        if (entry.patient)
            billable.patient = *entry.patient;
        billable.insurerName = insurer.name;
        billable.insurerIk = insurer.ik;
        billable.positions = buildPositions(*entry.completed, treatmentIdsByAppointment, treatments, tariffs, insurer.ik);

        GkvPrescriptionCheckData check;
        check.hasInsurer = insurer.ik || !insurer.name.isEmpty();
        check.doctorBsnr = prescription.doctorBsnr;
        check.doctorLanr = prescription.doctorLanr;
        check.icd10Code = prescription.icd10Code;
        check.indicationKey = prescription.indicationKey;
        check.prescriptionDate = prescription.date;
        check.numberOfAppointments = prescription.numberOfAppointments;
        // True for an empty list as well; a prescription without positions is reported separately
        // below.
        check.allPositionsHaveNumber = std::all_of(billable.positions.begin(), billable.positions.end(),
                                                   [](const GkvBillingPosition& p) { return !p.positionNumber.isEmpty(); });
        // Looks for the earliest start, since the appointments are not sorted. It stays absent
        // when none is completed.
        for (const Appointment* appointment : *entry.completed) {
            if (!check.firstTreatmentDate || appointment->start < *check.firstTreatmentDate)
                check.firstTreatmentDate = appointment->start;
        }
        // Assigns the whole list, so it must come before the checks that append their own issues.
        billable.issues = GkvPrescriptionValidator::validate(check);
        if (!insurer.ik)
            billable.issues.push_back(issue(
                GkvIssueSeverity::error, u"insurer_ik"_s,
                u"Kostenträger-IK unbekannt — Versicherung stimmt mit keinem importierten Kostenträger überein."_s));
        if (!prescription.coPaymentStatus)
            billable.issues.push_back(
                issue(GkvIssueSeverity::error, u"co_payment"_s, u"Zuzahlungsstatus (pflichtig/befreit) fehlt."_s));
        if (billable.positions.empty())
            billable.issues.push_back(issue(GkvIssueSeverity::error, u"positions"_s,
                                            u"Keine abrechenbaren Behandlungen (Positionen) gefunden."_s));
        // Comes last, as it needs the priced positions and may append a warning to the issues.
        settleCoPayment(billable, inputs.now);
    }
    return result;
}

qint64 GkvBilling::resolveTariffPriceCents(qint64 fallbackCents, const std::optional<QString>& insurerIk,
                                           const QString& positionNumber, const std::vector<GkvTariff>& tariffs)
{
    // Builds a full index for a single lookup, so that the rules match computeBillable. For many
    // lookups over the same tariffs, one shared TariffIndex avoids the repeated walk.
    return TariffIndex(tariffs).priceCents(fallbackCents, insurerIk, positionNumber);
}

GkvResolvedInsurer GkvBilling::resolveInsurer(const std::vector<HealthInsurer>& insurers,
                                              const std::optional<Patient>& patient, const Prescription& prescription)
{
    return InsurerIndex(insurers).resolve(patient ? &*patient : nullptr, prescription);
}

// Writes one line per position, so a prescription without positions leaves no line. It does not
// look at isReady; the entries are written as given.
QString GkvBilling::buildExportCsv(const std::vector<GkvBillablePrescription>& billable, const QString& practiceIk)
{
    QStringList lines{QString::fromUtf8(kExportHeader)};
    for (const GkvBillablePrescription& entry : billable) {
        const Prescription& prescription = entry.prescription;
        const std::optional<Patient>& patient = entry.patient;
        const std::optional<DateTime> birthDate
            = patient && patient->birthDate ? patient->birthDate : prescription.birthDate;
        // The fields every line of the prescription repeats.
        const QStringList leading{
            practiceIk,
            cleaned(entry.insurerIk),
            cleaned(entry.insurerName),
            QString::number(prescription.id.value_or(0)),
            cleaned(entry.patientName()),
            patient ? cleaned(patient->insuranceNumber) : QString(),
            csvDate(birthDate),
            csvDate(prescription.date),
            cleaned(prescription.prescriptionCategory),
            cleaned(prescription.doctorBsnr),
            cleaned(prescription.doctorLanr),
            cleaned(prescription.icd10Code),
            cleaned(prescription.indicationKey),
            cleaned(prescription.approvalMark),
        };
        // An absent mark gives an empty field, distinct from the mark 0.
        const QString mark = entry.coPaymentMark ? QString::number(*entry.coPaymentMark) : QString();
        // The co-payment belongs to the whole prescription, so only its first line carries the
        // amounts. With 1500 due and two positions the lines hold 1500 and 0, and the column still
        // adds up correctly. The mark is repeated on each line.
        bool first = true;
        for (const GkvBillingPosition& position : entry.positions) {
            QStringList dates;
            for (const DateTime& date : position.dates)
                dates << DateTimeFormatting::formattedDate(date);
            QStringList fields = leading;
            // Prices are written as whole cents. The dates are joined with commas, because ";"
            // separates the fields.
            fields << cleaned(position.positionNumber) << cleaned(position.description) << dates.join(u',')
                   << QString::number(position.count()) << QString::number(position.unitPriceCents)
                   << QString::number(position.totalCents())
                   << (first ? QString::number(entry.coPaymentCents) : u"0"_s) << mark
                   << (first ? QString::number(entry.coPaymentCollectedCents) : u"0"_s);
            // Quoting comes after cleaned, which leaves quotation marks alone. The practice's IK
            // is not cleaned, so this step alone keeps it within its field.
            for (QString& field : fields)
                field = csvField(field);
            lines << fields.join(u';');
            first = false;
        }
    }
    // The last line has no line end after it, unlike in the DATEV file.
    return lines.join(u"\r\n"_s);
}

QString gkvBillingRunStatusLabel(const QString& status)
{
    if (status == u"submitted"_s)
        return u"Eingereicht"_s;
    if (status == u"paid"_s)
        return u"Bezahlt"_s;
    if (status == u"rejected"_s)
        return u"Abgesetzt"_s;
    // Also the label for a status not listed above.
    return u"Erstellt"_s;
}
