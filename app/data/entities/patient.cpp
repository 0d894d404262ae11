/*
 * Reads, writes and copies patient records through one column table, and derives display texts,
 * the birthday check, the map position and the therapist match from the decoded fields. A rename
 * runs from withNameHistoryForUpdate, which makes a renamed copy, to recordNameChangeFrom, which
 * reads the old history through previousNamesList, appends the former name and puts the result
 * back as JSON text. The methods leave the patient they are called on unchanged and return new
 * values.
 */
#include "app/data/entities/patient.h"

#include <cmath>
#include <exception>

#include <QStringList>

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/table_spec.h"

namespace {

// Treats an empty text like a missing one, so address parts never add stray separators. A text
// made of blanks still counts as present.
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

// Serves both old entries, which may come without a time, and the newly added one, so the whole
// history is written in one form.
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
    // An empty text is a new value, not a missing one: it sets an empty name, while null keeps the
    // stored name.
    return name.get() ? name.get()->trimmed() : stored.trimmed();
}

} // namespace

// The local table was made with "officeId" after the birth date and the name history after the image;
// the creation time is read but never sent.
template<>
const TableSpec<Patient>& tableOf<Patient>()
{
    // The LocalAt numbers count from 0 and leave the moved columns out until their turn: id is 0,
    // birthDate 16, so officeId takes 17; doctor to imageUrl fill 18 to 27 and previousNames takes
    // 28. A column put in ahead of them means working these numbers out again. Columns without
    // copiedFrom, such as id, officeId and salutation, have no field in Changes, so copyWith
    // cannot be asked to alter them.
    static const TableSpec<Patient> description{QStringLiteral("patient"), {
        col(&Patient::id, "id", u"id", ReadAs::optionalInt),
        col(&Patient::title, "title", u"title", ReadAs::optionalText, copiedFrom<&Patient::Changes::title>),
        col(&Patient::gender, "gender", u"gender", ReadAs::optionalText, copiedFrom<&Patient::Changes::gender>),
        col(&Patient::location, "location", u"location", ReadAs::anyText, copiedFrom<&Patient::Changes::location>),
        col(&Patient::firstName, "first_name", u"firstName", ReadAs::strictText,
            copiedFrom<&Patient::Changes::firstName>),
        col(&Patient::lastName, "last_name", u"lastName", ReadAs::strictText, copiedFrom<&Patient::Changes::lastName>),
        col(&Patient::officeId, "office_id", u"officeId", ReadAs::strictInt, LocalAt{17}),
        col(&Patient::street, "street", u"street", ReadAs::optionalText, copiedFrom<&Patient::Changes::street>),
        col(&Patient::houseNumber, "house_number", u"houseNumber", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::houseNumber>),
        col(&Patient::zip, "zip", u"zip", ReadAs::optionalText, copiedFrom<&Patient::Changes::zip>),
        col(&Patient::city, "city", u"city", ReadAs::optionalText, copiedFrom<&Patient::Changes::city>),
        col(&Patient::phoneNumber, "phone_number", u"phoneNumber", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::phoneNumber>),
        col(&Patient::email, "email", u"email", ReadAs::optionalText, copiedFrom<&Patient::Changes::email>),
        col(&Patient::notes, "notes", u"notes", ReadAs::optionalText, copiedFrom<&Patient::Changes::notes>),
        col(&Patient::insuranceType, "insurance_type", u"insuranceType", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::insuranceType>),
        col(&Patient::availability, "availability", u"availability", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::availability>),
        col(&Patient::therapistId, "therapist_id", u"therapistId", ReadAs::optionalInt,
            copiedFrom<&Patient::Changes::therapistId>),
        col(&Patient::birthDate, "birth_date", u"birthDate", ReadAs::calendarDate, WriteAs::dateText,
            copiedFrom<&Patient::Changes::birthDate>),
        col(&Patient::doctor, "doctor", u"doctor", ReadAs::optionalText, copiedFrom<&Patient::Changes::doctor>),
        col(&Patient::insuranceCompany, "insurance_company", u"insuranceCompany", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::insuranceCompany>),
        col(&Patient::insuranceNumber, "insurance_number", u"insuranceNumber", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::insuranceNumber>),
        col(&Patient::insurerId, "insurer_id", u"insurer_id", ReadAs::optionalInt),
        col(&Patient::insuredStatus, "insured_status", u"insured_status", ReadAs::optionalText),
        col(&Patient::coPaymentExempt, "co_payment_exempt", u"co_payment_exempt", ReadAs::flagOr(false),
            copiedFrom<&Patient::Changes::coPaymentExempt>),
        col(&Patient::coPaymentExemptUntil, "co_payment_exempt_until", u"co_payment_exempt_until",
            ReadAs::calendarDate, WriteAs::localMidnightText, copiedFrom<&Patient::Changes::coPaymentExemptUntil>),
        col(&Patient::beihilfe, "beihilfe", u"beihilfe", ReadAs::flagOr(false),
            copiedFrom<&Patient::Changes::beihilfe>),
        col(&Patient::insuredPerson, "insured_person", u"insured_person", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::insuredPerson>),
        col(&Patient::imageUrl, "image_url", u"image_url", ReadAs::optionalText,
            copiedFrom<&Patient::Changes::imageUrl>),
        col(&Patient::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp, WriteAs::notSent),
        col(&Patient::preferredTherapistGender, "preferred_therapist_gender", u"preferred_therapist_gender",
            ReadAs::optionalText, copiedFrom<&Patient::Changes::preferredTherapistGender>),
        col(&Patient::birthdayGreetingsEnabled, "birthday_greetings_enabled", u"birthday_greetings_enabled",
            ReadAs::flagOr(true), copiedFrom<&Patient::Changes::birthdayGreetingsEnabled>),
        col(&Patient::appointmentRemindersEnabled, "appointment_reminders_enabled", u"appointment_reminders_enabled",
            ReadAs::flagOr(true), copiedFrom<&Patient::Changes::appointmentRemindersEnabled>),
        col(&Patient::reviewRequestsEnabled, "review_requests_enabled", u"review_requests_enabled",
            ReadAs::flagOr(true)),
        col(&Patient::recallEmailsEnabled, "recall_emails_enabled", u"recall_emails_enabled", ReadAs::flagOr(true)),
        col(&Patient::newsletterEnabled, "newsletter_enabled", u"newsletter_enabled", ReadAs::flagOr(true)),
        col(&Patient::postalDispatch, "postal_dispatch", u"postal_dispatch", ReadAs::flagOr(false),
            copiedFrom<&Patient::Changes::postalDispatch>),
        col(&Patient::anamnesisFormId, "anamnesis_form_id", u"anamnesis_form_id", ReadAs::optionalInt,
            copiedFrom<&Patient::Changes::anamnesisFormId>),
        col(&Patient::salutation, "salutation", u"salutation", ReadAs::optionalText),
        col(&Patient::previousNames, "previous_names", u"previous_names", ReadAs::jsonText,
            WriteAs::jsonValueOrEmptyList, LocalAt{28}, copiedFrom<&Patient::Changes::previousNames>),
        col(&Patient::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

Patient Patient::fromJson(const Row& row)
{
    return tableOf<Patient>().fromJson(row);
}

Row Patient::toJson(bool encrypt) const
{
    const TableSpec<Patient>& table = tableOf<Patient>();
    return encrypt ? table.toJson(*this) : table.toPlainJson(*this);
}

Patient Patient::copyWith(const Changes& c) const
{
    return tableOf<Patient>().copyWith(*this, c);
}

// Gives the entries in stored order, which recordNameChangeFrom relies on when it appends the
// newest name at the end.
QList<PreviousName> Patient::previousNamesList() const
{
    if (!previousNames || previousNames->isEmpty())
        return {};
    try {
        // With exceptions off, broken JSON comes back as a discarded value, which the next check
        // turns into an empty history.
        const Row decoded = Row::parse(previousNames->toStdString(), nullptr, /*allow_exceptions=*/false);
        if (decoded.is_discarded() || !decoded.is_array())
            return {};
        QList<PreviousName> names;
        for (const Row& entry : decoded) {
            if (!entry.is_object())
                continue;
            // An exception here leaves the loop for the catch below, so one unreadable entry
            // yields an empty list and not a shortened one.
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

// Called on the later record with the earlier one as argument. With "Anna Meier" before and "Anna
// Schulz" now, the result keeps the new name and its history ends with Anna Meier and the current
// time.
Patient Patient::recordNameChangeFrom(const Patient& previous, const Clock& clock) const
{
    // Trimming both sides keeps a difference in surrounding blanks from counting as a rename; a
    // change of upper or lower case does count.
    if (previous.firstName.trimmed() == firstName.trimmed() && previous.lastName.trimmed() == lastName.trimmed())
        return *this;
    // Starts from the history of the earlier record, so whatever this record holds in
    // previousNames is replaced, not merged.
    Row history = Row::array();
    for (const PreviousName& name : previous.previousNamesList())
        history.push_back(historyEntry(name.firstName, name.lastName, name.changedAt));
    history.push_back(historyEntry(previous.firstName, previous.lastName, DateTime::now(clock)));
    Patient changed = *this;
    changed.previousNames = compactJson(history);
    return changed;
}

// Works on the stored patient before the update is sent. For a stored Anna Meier, an update with
// "last_name" set to " Schulz " gains a history ending in Anna Meier, whereas "Meier " or null
// comes back without one being added.
Row Patient::withNameHistoryForUpdate(const Row& updates, const Clock& clock) const
{
    const QString newFirstName = updatedName(updates, "first_name", firstName);
    const QString newLastName = updatedName(updates, "last_name", lastName);
    // Uses the same trimmed comparison as recordNameChangeFrom; the two must stay alike, or an
    // update could get past this check and still have no new entry recorded.
    if (newFirstName == firstName.trimmed() && newLastName == lastName.trimmed())
        return updates;
    // The roles turn round here: the copy is the later record, and this patient is the earlier one
    // whose name goes into the history.
    const Patient renamed = copyWith({.firstName = newFirstName, .lastName = newLastName}).recordNameChangeFrom(*this, clock);
    // Works on a copy, so the caller's row stays as it was. A "previous_names" already in the
    // update is overwritten, and the name texts themselves go out as the caller gave them,
    // untrimmed.
    Row extended = updates;
    extended["previous_names"] = wr::jsonValue(renamed.previousNames, wr::EmptyJson::AsEmptyList);
    return extended;
}

QString Patient::formattedName() const
{
    // Trimming after the join also removes the separating blank when one name is empty: no first
    // name and "Meier" give "Meier".
    return (firstName + u' ' + lastName).trimmed();
}

QString Patient::formattedAddress() const
{
    // Only the complete address gets the comma; with a part missing, the fallback below would give
    // "Hauptstr. 5 Berlin" for an address without a zip.
    if (isPresent(street) && isPresent(houseNumber) && isPresent(zip) && isPresent(city))
        return *street + u' ' + *houseNumber + QStringLiteral(", ") + *zip + u' ' + *city;
    QStringList parts;
    // Loops over pointers so that the optionals aren't copied into the list; hence the double
    // dereference, first the pointer, then the optional.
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
    // Taken once, so that day and month belong to the same moment even around midnight.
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
    // Demands exactly one comma. "52.52,13.40" gives two parts, while decimal commas as in
    // "52,52,13,40" give four and thus no position.
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<double> latitude = decimalNumber(parts[0]);
    const std::optional<double> longitude = decimalNumber(parts[1]);
    if (!latitude || !longitude)
        return std::nullopt;
    // The limits themselves are valid, so 90 and -180 pass and 90.1 as latitude does not. A NaN
    // would slip through, since every one of these comparisons is false for it, which is why
    // decimalNumber has to reject it earlier.
    if (*latitude < -90 || *latitude > 90 || *longitude < -180 || *longitude > 180)
        return std::nullopt;
    return std::pair(*latitude, *longitude);
}

// Rules out only the opposite gender. With "female" preferred, "male" is refused, while "female",
// an unset gender or any other text is accepted.
bool Patient::acceptsTherapistGender(const std::optional<QString>& therapistGender) const
{
    const QString female = QStringLiteral("female");
    const QString male = QStringLiteral("male");
    // An unset optional differs from both texts, so a patient without a preference, or with an
    // unknown one, accepts everyone.
    if (preferredTherapistGender != female && preferredTherapistGender != male)
        return true;
    const QString& other = preferredTherapistGender == female ? male : female;
    return therapistGender != other;
}
