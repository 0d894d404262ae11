#pragma once

// The small pure helpers the patient screens share: the one search normalisation of the application, the
// patient filter, duplicate name keys, birthdays and ages, two-digit birth years, and matching a scanned
// accident-insurer name. "Now" comes from a Clock so that tests can fix it.
//
// Decided: the filter runs on every keystroke over lists of thousands of patients, so each entry's search
// texts are built once per list into a PatientSearchIndex that the list screens keep beside their list; a
// keystroke then only tests its tokens against them and answers positions in the list. (Copying ten
// thousand matching entries costs far more than the search itself.) applyPatientFilter over a plain list
// builds a throw-away index and gives copies of the same entries.

#include <memory>
#include <optional>
#include <vector>

#include <QSet>
#include <QString>

#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_with_details.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

// Lower case (full Unicode), then "ä" -> "ae", "ö" -> "oe", "ü" -> "ue", "ß" -> "ss". Nothing else: no
// trimming, accents and white space stay.
QString normalizeForSearch(const QString& text);

// The text with every character other than "0" to "9" removed.
QString digitsOnly(const QString& text);

// The search texts of a list of patients, built once; holds the list it was built from.
class PatientSearchIndex {
public:
    PatientSearchIndex() = default;
    explicit PatientSearchIndex(std::vector<PatientWithDetails> patients);

    const std::vector<PatientWithDetails>& patients() const { return patients_; }
    std::size_t size() const { return patients_.size(); }

    // The positions in patients() of the entries applyPatientFilter keeps, in order.
    std::vector<std::size_t> matching(const QString& query, bool birthday, bool hasNextAppointment,
                                      const QSet<qint64>& therapistIds, const Clock& clock = Clock::system()) const;

private:
    std::vector<PatientWithDetails> patients_;
    // Every entry's search texts, normalised, each text followed by a line break (a token never holds one,
    // so it cannot match across two texts or two entries); entry i spans [starts_[i], starts_[i + 1]).
    // One contiguous text keeps the per-keystroke pass over it cache-friendly.
    QString texts_;
    std::vector<qsizetype> starts_;
    std::vector<QString> phoneDigits_;
};

// The entries that pass every set condition and hold every token of `query`, in the given order:
// `birthday` keeps patients whose birthday is today, `hasNextAppointment` those whose next appointment
// starts after now, a non-empty `therapistIds` those whose therapist is one of them. A query of blanks
// only gives the entries that pass the conditions.
std::vector<PatientWithDetails> applyPatientFilter(const std::vector<PatientWithDetails>& patients,
                                                   const QString& query, bool birthday, bool hasNextAppointment,
                                                   const QSet<qint64>& therapistIds,
                                                   const Clock& clock = Clock::system());

// Same month and day; a birthday on 29 February also falls on 28 February of a year without a 29th.
bool isBirthdayOnDay(const DateTime& birthDate, const DateTime& day);

// "first|last" of the current name and of every earlier one, each part trimmed and normalised.
QSet<QString> duplicateNameKeys(const Patient& patient);

// A year between 1900 and the current one stays; any other is read as its last two digits, in this
// century unless that lies in the future, else in the last. The local date on that year, time dropped.
DateTime normalizeBirthCentury(const DateTime& date, const Clock& clock = Clock::system());

// Full years since the birth date (a year more on the birthday itself).
int ageInYears(const DateTime& birthDate, const Clock& clock = Clock::system());
// " (1 Jahr)", " (n Jahre)", "" for a birth date in the future.
QString ageSuffix(const DateTime& birthDate, const Clock& clock = Clock::system());

// The insurer a scanned text names, among the ones not deleted: by an institution code of at least nine
// characters found in the text, else by a unique equal name, else by a unique name of at least six
// characters that contains the text or is contained in it. None when the text is shorter than three
// characters or no single insurer remains.
std::optional<AccidentInsurer> matchAccidentInsurer(const std::optional<QString>& scannedText,
                                                    const std::vector<AccidentInsurer>& insurers);
