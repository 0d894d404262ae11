#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>

#include "app/data/entities/clearable.h"
#include "app/data/entities/previous_name.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// The master record of one patient (backend table "patient"). Gender, title and insurance type are held as
// the stored texts; see gender_type.h, title_type.h and insurance_type.h for their enums.
struct Patient {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> gender;
    std::optional<QString> location; // "latitude,longitude"
    QString firstName;
    QString lastName;
    qint64 officeId = 0;
    std::optional<QString> street;
    std::optional<QString> houseNumber;
    std::optional<QString> zip;
    std::optional<QString> city;
    std::optional<QString> phoneNumber;
    std::optional<QString> email;
    std::optional<QString> notes;
    std::optional<QString> insuranceType;
    std::optional<QString> availability;
    std::optional<qint64> therapistId;
    std::optional<DateTime> birthDate; // local midnight
    std::optional<QString> doctor;
    std::optional<QString> insuranceCompany;
    std::optional<QString> insuranceNumber;
    std::optional<qint64> insurerId;
    std::optional<QString> insuredStatus;
    bool coPaymentExempt = false;
    std::optional<DateTime> coPaymentExemptUntil; // local midnight
    bool beihilfe = false;
    std::optional<QString> insuredPerson;
    std::optional<QString> imageUrl;
    std::optional<QString> preferredTherapistGender;
    bool birthdayGreetingsEnabled = true;
    bool appointmentRemindersEnabled = true;
    bool reviewRequestsEnabled = true;
    bool recallEmailsEnabled = true;
    bool newsletterEnabled = true;
    bool postalDispatch = false;
    std::optional<qint64> anamnesisFormId;
    std::optional<QString> salutation; // "informal", "formal" or not chosen yet
    std::optional<QString> previousNames; // JSON text of the name history
    bool deleted = false;
    std::optional<DateTime> createdAt; // read, never written

    // In field order. Names and flags keep on null; the optional fields are clearable.
    struct Changes {
        Clearable<QString> title;
        Clearable<QString> gender;
        Clearable<QString> location;
        std::optional<QString> firstName;
        std::optional<QString> lastName;
        Clearable<QString> street;
        Clearable<QString> houseNumber;
        Clearable<QString> zip;
        Clearable<QString> city;
        Clearable<QString> phoneNumber;
        Clearable<QString> email;
        Clearable<QString> notes;
        Clearable<QString> insuranceType;
        Clearable<QString> availability;
        Clearable<qint64> therapistId;
        Clearable<DateTime> birthDate;
        Clearable<QString> doctor;
        Clearable<QString> insuranceCompany;
        Clearable<QString> insuranceNumber;
        std::optional<bool> coPaymentExempt;
        Clearable<DateTime> coPaymentExemptUntil;
        std::optional<bool> beihilfe;
        Clearable<QString> insuredPerson;
        Clearable<QString> imageUrl;
        Clearable<QString> preferredTherapistGender;
        std::optional<bool> birthdayGreetingsEnabled;
        std::optional<bool> appointmentRemindersEnabled;
        std::optional<bool> postalDispatch;
        Clearable<qint64> anamnesisFormId;
        Clearable<QString> previousNames;
    };

    // Decrypts the encrypted columns first (plain rows read alike). Throws RowReadError without
    // first_name, last_name or office_id, or on a value of the wrong kind; FormatError for an
    // undecryptable value.
    static Patient fromJson(const Row& row);
    // Keys in field order, "id" included, "created_at" left out; encrypted (with "email_hash") unless
    // `encrypt` is false.
    Row toJson(bool encrypt = true) const;
    Patient copyWith(const Changes& changes) const;

    // The decoded name history; empty when it is missing or unreadable. Entries without a name are dropped.
    QList<PreviousName> previousNamesList() const;
    // On the changed patient: when the trimmed names differ from `previous`, the history of `previous`
    // extended by its names at the current time; otherwise this patient unchanged.
    Patient recordNameChangeFrom(const Patient& previous, const Clock& clock = Clock::system()) const;
    // On the stored patient: `updates` (backend keys) as they are when they do not rename the patient,
    // else a copy with "previous_names" set to the extended history. A "first_name" or "last_name" that is
    // neither text nor null throws RowReadError.
    Row withNameHistoryForUpdate(const Row& updates, const Clock& clock = Clock::system()) const;

    // "first last" without surrounding blanks.
    QString formattedName() const;
    // "Hauptstr. 5, 12345 Berlin" when all four parts are there, else the present parts joined by blanks.
    QString formattedAddress() const;
    // Day and month of the birth date are today's (29 February only on 29 February).
    bool hasBirthdayToday(const Clock& clock = Clock::system()) const;
    // (latitude, longitude) from `location`; none unless it holds two decimal numbers within range.
    std::optional<std::pair<double, double>> parseLocation() const;
    // Whether a therapist of that stored gender suits the preferred therapist gender ("female"/"male").
    bool acceptsTherapistGender(const std::optional<QString>& therapistGender) const;
};
