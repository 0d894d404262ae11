#include "app/data/entities/patient.h"

#include <cmath>
#include <exception>

#include <QStringList>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("patient");

bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

std::optional<double> decimalNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // toDouble also takes "nan" and "inf", which are no positions.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Row historyEntry(const QString& firstName, const QString& lastName, const std::optional<DateTime>& changedAt)
{
    Row entry = Row::object();
    entry["first_name"] = rowValue(firstName);
    entry["last_name"] = rowValue(lastName);
    entry["changed_at"] = wr::utcTimestamp(changedAt);
    return entry;
}

// The name an update sets: its text trimmed; the stored name (trimmed) when the key is absent or null.
QString updatedName(const Row& updates, const char* key, const QString& stored)
{
    const Read<QString> name = rd::optionalText(updates, key);
    return name.get() ? name.get()->trimmed() : stored.trimmed();
}

} // namespace

Patient Patient::fromJson(const Row& encryptedRow)
{
    // The encrypted columns come decrypted from a row of their own; the others are read where they stand.
    const Row secret = decryptedColumns(kTable, encryptedRow);
    const Row& row = encryptedRow;
    Patient p;
    p.id = rd::optionalInt(row, "id").get();
    p.title = rd::optionalText(row, "title").get();
    p.gender = rd::optionalText(row, "gender").get();
    p.location = rd::anyText(secret, "location").get();
    p.firstName = rd::strictText(secret, "first_name");
    p.lastName = rd::strictText(secret, "last_name");
    p.officeId = rd::strictInt(row, "office_id");
    p.street = rd::optionalText(secret, "street").get();
    p.houseNumber = rd::optionalText(secret, "house_number").get();
    p.zip = rd::optionalText(secret, "zip").get();
    p.city = rd::optionalText(secret, "city").get();
    p.phoneNumber = rd::optionalText(secret, "phone_number").get();
    p.email = rd::optionalText(secret, "email").get();
    p.notes = rd::optionalText(secret, "notes").get();
    p.insuranceType = rd::optionalText(row, "insurance_type").get();
    p.availability = rd::optionalText(secret, "availability").get();
    p.therapistId = rd::optionalInt(row, "therapist_id").get();
    p.birthDate = rd::calendarDate(secret, "birth_date").get();
    p.doctor = rd::optionalText(secret, "doctor").get();
    p.insuranceCompany = rd::optionalText(secret, "insurance_company").get();
    p.insuranceNumber = rd::optionalText(secret, "insurance_number").get();
    p.insurerId = rd::optionalInt(row, "insurer_id").get();
    p.insuredStatus = rd::optionalText(row, "insured_status").get();
    p.coPaymentExempt = rd::flagWithDefault(row, "co_payment_exempt", false);
    p.coPaymentExemptUntil = rd::calendarDate(row, "co_payment_exempt_until").get();
    p.beihilfe = rd::flagWithDefault(row, "beihilfe", false);
    p.insuredPerson = rd::optionalText(secret, "insured_person").get();
    p.imageUrl = rd::optionalText(row, "image_url").get();
    p.preferredTherapistGender = rd::optionalText(row, "preferred_therapist_gender").get();
    p.birthdayGreetingsEnabled = rd::flagWithDefault(row, "birthday_greetings_enabled", true);
    p.appointmentRemindersEnabled = rd::flagWithDefault(row, "appointment_reminders_enabled", true);
    p.reviewRequestsEnabled = rd::flagWithDefault(row, "review_requests_enabled", true);
    p.recallEmailsEnabled = rd::flagWithDefault(row, "recall_emails_enabled", true);
    p.newsletterEnabled = rd::flagWithDefault(row, "newsletter_enabled", true);
    p.postalDispatch = rd::flagWithDefault(row, "postal_dispatch", false);
    p.anamnesisFormId = rd::optionalInt(row, "anamnesis_form_id").get();
    p.salutation = rd::optionalText(row, "salutation").get();
    p.previousNames = rd::jsonText(secret, "previous_names").get();
    p.deleted = rd::flagWithDefault(row, "deleted", false);
    p.createdAt = rd::lenientTimestamp(row, "created_at").get();
    return p;
}

Row Patient::toJson(bool encrypt) const
{
    Row row = Row::object();
    // Room for every key and "email_hash": the keys of a row cannot move, so each growth would copy them all.
    row.get_ref<Row::object_t&>().reserve(40);
    row["id"] = wr::asIs(id);
    row["title"] = wr::asIs(title);
    row["gender"] = wr::asIs(gender);
    row["location"] = wr::asIs(location);
    row["first_name"] = wr::asIs(firstName);
    row["last_name"] = wr::asIs(lastName);
    row["office_id"] = wr::asIs(officeId);
    row["street"] = wr::asIs(street);
    row["house_number"] = wr::asIs(houseNumber);
    row["zip"] = wr::asIs(zip);
    row["city"] = wr::asIs(city);
    row["phone_number"] = wr::asIs(phoneNumber);
    row["email"] = wr::asIs(email);
    row["notes"] = wr::asIs(notes);
    row["insurance_type"] = wr::asIs(insuranceType);
    row["availability"] = wr::asIs(availability);
    row["therapist_id"] = wr::asIs(therapistId);
    row["birth_date"] = wr::dateText(birthDate);
    row["doctor"] = wr::asIs(doctor);
    row["insurance_company"] = wr::asIs(insuranceCompany);
    row["insurance_number"] = wr::asIs(insuranceNumber);
    row["insurer_id"] = wr::asIs(insurerId);
    row["insured_status"] = wr::asIs(insuredStatus);
    row["co_payment_exempt"] = wr::asIs(coPaymentExempt);
    row["co_payment_exempt_until"] = wr::localMidnightText(coPaymentExemptUntil);
    row["beihilfe"] = wr::asIs(beihilfe);
    row["insured_person"] = wr::asIs(insuredPerson);
    row["image_url"] = wr::asIs(imageUrl);
    row["preferred_therapist_gender"] = wr::asIs(preferredTherapistGender);
    row["birthday_greetings_enabled"] = wr::asIs(birthdayGreetingsEnabled);
    row["appointment_reminders_enabled"] = wr::asIs(appointmentRemindersEnabled);
    row["review_requests_enabled"] = wr::asIs(reviewRequestsEnabled);
    row["recall_emails_enabled"] = wr::asIs(recallEmailsEnabled);
    row["newsletter_enabled"] = wr::asIs(newsletterEnabled);
    row["postal_dispatch"] = wr::asIs(postalDispatch);
    row["anamnesis_form_id"] = wr::asIs(anamnesisFormId);
    row["salutation"] = wr::asIs(salutation);
    row["previous_names"] = wr::jsonValue(previousNames, wr::EmptyJson::AsEmptyList);
    row["deleted"] = wr::asIs(deleted);
    return encrypt ? encryptEntityJson(kTable, std::move(row)) : row;
}

Patient Patient::copyWith(const Changes& c) const
{
    Patient p = *this;
    p.title = c.title.applyTo(title);
    p.gender = c.gender.applyTo(gender);
    p.location = c.location.applyTo(location);
    p.firstName = keepOnNull(firstName, c.firstName);
    p.lastName = keepOnNull(lastName, c.lastName);
    p.street = c.street.applyTo(street);
    p.houseNumber = c.houseNumber.applyTo(houseNumber);
    p.zip = c.zip.applyTo(zip);
    p.city = c.city.applyTo(city);
    p.phoneNumber = c.phoneNumber.applyTo(phoneNumber);
    p.email = c.email.applyTo(email);
    p.notes = c.notes.applyTo(notes);
    p.insuranceType = c.insuranceType.applyTo(insuranceType);
    p.availability = c.availability.applyTo(availability);
    p.therapistId = c.therapistId.applyTo(therapistId);
    p.birthDate = c.birthDate.applyTo(birthDate);
    p.doctor = c.doctor.applyTo(doctor);
    p.insuranceCompany = c.insuranceCompany.applyTo(insuranceCompany);
    p.insuranceNumber = c.insuranceNumber.applyTo(insuranceNumber);
    p.coPaymentExempt = keepOnNull(coPaymentExempt, c.coPaymentExempt);
    p.coPaymentExemptUntil = c.coPaymentExemptUntil.applyTo(coPaymentExemptUntil);
    p.beihilfe = keepOnNull(beihilfe, c.beihilfe);
    p.insuredPerson = c.insuredPerson.applyTo(insuredPerson);
    p.imageUrl = c.imageUrl.applyTo(imageUrl);
    p.preferredTherapistGender = c.preferredTherapistGender.applyTo(preferredTherapistGender);
    p.birthdayGreetingsEnabled = keepOnNull(birthdayGreetingsEnabled, c.birthdayGreetingsEnabled);
    p.appointmentRemindersEnabled = keepOnNull(appointmentRemindersEnabled, c.appointmentRemindersEnabled);
    p.postalDispatch = keepOnNull(postalDispatch, c.postalDispatch);
    p.anamnesisFormId = c.anamnesisFormId.applyTo(anamnesisFormId);
    p.previousNames = c.previousNames.applyTo(previousNames);
    return p;
}

QList<PreviousName> Patient::previousNamesList() const
{
    if (!previousNames || previousNames->isEmpty())
        return {};
    try {
        const Row decoded = Row::parse(previousNames->toStdString(), nullptr, /*allow_exceptions=*/false);
        if (decoded.is_discarded() || !decoded.is_array())
            return {};
        QList<PreviousName> names;
        for (const Row& entry : decoded) {
            if (!entry.is_object())
                continue;
            PreviousName name = PreviousName::fromJson(entry);
            if (!name.fullName().isEmpty())
                names.append(std::move(name));
        }
        return names;
    } catch (const std::exception&) {
        // An entry encrypted under another key, for instance: the history is shown as empty.
        return {};
    }
}

Patient Patient::recordNameChangeFrom(const Patient& previous, const Clock& clock) const
{
    if (previous.firstName.trimmed() == firstName.trimmed() && previous.lastName.trimmed() == lastName.trimmed())
        return *this;
    Row history = Row::array();
    for (const PreviousName& name : previous.previousNamesList())
        history.push_back(historyEntry(name.firstName, name.lastName, name.changedAt));
    history.push_back(historyEntry(previous.firstName, previous.lastName, DateTime::now(clock)));
    Patient changed = *this;
    changed.previousNames = compactJson(history);
    return changed;
}

Row Patient::withNameHistoryForUpdate(const Row& updates, const Clock& clock) const
{
    const QString newFirstName = updatedName(updates, "first_name", firstName);
    const QString newLastName = updatedName(updates, "last_name", lastName);
    if (newFirstName == firstName.trimmed() && newLastName == lastName.trimmed())
        return updates;
    const Patient renamed = copyWith({.firstName = newFirstName, .lastName = newLastName}).recordNameChangeFrom(*this, clock);
    Row extended = updates;
    extended["previous_names"] = wr::jsonValue(renamed.previousNames, wr::EmptyJson::AsEmptyList);
    return extended;
}

QString Patient::formattedName() const
{
    return (firstName + u' ' + lastName).trimmed();
}

QString Patient::formattedAddress() const
{
    if (isPresent(street) && isPresent(houseNumber) && isPresent(zip) && isPresent(city))
        return *street + u' ' + *houseNumber + QStringLiteral(", ") + *zip + u' ' + *city;
    QStringList parts;
    for (const auto* part : {&street, &houseNumber, &zip, &city}) {
        if (isPresent(*part))
            parts.append(**part);
    }
    return parts.join(u' ');
}

bool Patient::hasBirthdayToday(const Clock& clock) const
{
    if (!birthDate)
        return false;
    const DateTime today = DateTime::now(clock);
    return birthDate->day() == today.day() && birthDate->month() == today.month();
}

std::optional<std::pair<double, double>> Patient::parseLocation() const
{
    if (!location)
        return std::nullopt;
    const QString text = location->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<double> latitude = decimalNumber(parts[0]);
    const std::optional<double> longitude = decimalNumber(parts[1]);
    if (!latitude || !longitude)
        return std::nullopt;
    if (*latitude < -90 || *latitude > 90 || *longitude < -180 || *longitude > 180)
        return std::nullopt;
    return std::pair(*latitude, *longitude);
}

bool Patient::acceptsTherapistGender(const std::optional<QString>& therapistGender) const
{
    const QString female = QStringLiteral("female");
    const QString male = QStringLiteral("male");
    if (preferredTherapistGender != female && preferredTherapistGender != male)
        return true;
    const QString& other = preferredTherapistGender == female ? male : female;
    return therapistGender != other;
}
