/*
 * Works in two halves: matching only reads, importing writes. Bytes pass through decodeBytes and
 * the parser into matchEvents, whose matched list the caller hands to importAppointments. That
 * coroutine first sorts the matches into already stored, skipped and kept, then finds or adds one
 * prescription per patient, and only then inserts the appointments, because each row carries the
 * prescription's id. Counts are filled in along the way, so a run that ends early still reports
 * them.
 */
#include "app/data/services/appointmentfinder/calendar_import_service.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <utility>

#include <QStringDecoder>

#include "app/data/entities/appointment.h"
#include "app/data/entities/prescription.h"
#include "app/data/services/appointmentfinder/appointment_conflict.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Lower case, umlauts spelled out, everything but a-z and 0-9 a blank, single blanks, trimmed.
QString normalize(const QString& text)
{
    // Names and summaries both pass through here, so they meet in one spelling: "Fuß-Übung (Knie)"
    // becomes "fuss uebung knie". The replacements must come before the loop, which would turn the
    // umlauts into blanks. Other accented letters do become blanks and split the word, on both
    // sides alike.
    QString lower = text.toLower();
    lower.replace(u"ä"_s, u"ae"_s);
    lower.replace(u"ö"_s, u"oe"_s);
    lower.replace(u"ü"_s, u"ue"_s);
    lower.replace(u"ß"_s, u"ss"_s);
    QString result;
    result.reserve(lower.size());
    bool blank = false;
    for (const QChar c : lower) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept) {
            // A gap is only noted when met and written before the next kept character; blanks at
            // the start or end therefore never reach the result.
            if (blank && !result.isEmpty())
                result += u' ';
            result += c;
            blank = false;
        } else {
            blank = true;
        }
    }
    return result;
}

// A patient's names in searchable form, prepared once per matchEvents call rather than once per
// event.
struct Candidate {
    qint64 id;
    QString name;
    QString last;  // " last " for whole-word search
    QString first; // " first ", or empty
};

std::vector<Candidate> candidatesOf(const std::vector<Patient>& patients)
{
    std::vector<Candidate> candidates;
    for (const Patient& patient : patients) {
        const QString last = normalize(patient.lastName);
        // Without an id no appointment could be attached to the patient, and a last name with no
        // letter or digit left gives nothing to search for.
        if (!patient.id || last.isEmpty())
            continue;
        const QString first = normalize(patient.firstName);
        candidates.push_back(Candidate{*patient.id, (patient.firstName + u' ' + patient.lastName).trimmed(),
                                       u' ' + last + u' ', first.isEmpty() ? QString() : u' ' + first + u' '});
    }
    return candidates;
}

// The patient whose name the summary holds best; none when no name occurs or two patients tie.
const Candidate* matchPatient(const QString& summary, const std::vector<Candidate>& candidates)
{
    const QString normalized = normalize(summary);
    if (normalized.isEmpty())
        return nullptr;
    // The outer blanks let the first and last word of the summary match the blank-framed names
    // too.
    const QString words = u' ' + normalized + u' ';
    const Candidate* best = nullptr;
    bool tied = false;
    qsizetype bestScore = -1;
    for (const Candidate& candidate : candidates) {
        if (!words.contains(candidate.last))
            continue;
        // The score is the number of matched characters without the two framing blanks. For "Anna
        // Berg" in the summary, " berg " gives 6 - 2 = 4 and " anna " adds 4, making 8, so she
        // beats another Berg with 4. A first name alone never matches.
        qsizetype score = candidate.last.size() - 2;
        if (!candidate.first.isEmpty() && words.contains(candidate.first))
            score += candidate.first.size() - 2;
        // A better score also clears an earlier tie: 4, 4, 8 ends with the third candidate. The
        // same patient listed twice is no tie, since the ids are compared.
        if (score > bestScore) {
            best = &candidate;
            bestScore = score;
            tied = false;
        } else if (score == bestScore && candidate.id != best->id) {
            tied = true;
        }
    }
    return tied ? nullptr : best;
}


} // namespace

CalendarImportService::CalendarImportService(std::shared_ptr<UniversalEntityService> entities, const Clock& clock)
    : entities_(std::move(entities)), clock_(clock)
{
}

QString CalendarImportService::decodeBytes(const QByteArray& bytes)
{
    QByteArrayView content(bytes);
    if (content.startsWith("\xEF\xBB\xBF"))
        content = content.sliced(3);
    // The mark is skipped above already; a second one is kept as a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(content);
    // One invalid sequence switches the whole file to Latin-1, where every byte stands for a
    // character and decoding cannot fail.
    if (decoder.hasError())
        return QString::fromLatin1(content.data(), content.size());
    return text;
}

CalendarMatchResult CalendarImportService::matchFromBytes(const QByteArray& bytes, const std::vector<Patient>& patients) const
{
    return matchEvents(IcsParser::parse(decodeBytes(bytes)), patients);
}

CalendarMatchResult CalendarImportService::matchEvents(const QList<IcsEvent>& events, const std::vector<Patient>& patients) const
{
    CalendarMatchResult result;
    // Local midnight, not the current moment: at 15:00 an event from 09:00 the same day still
    // takes part.
    const DateTime today = DateTime::now(clock_).toLocal().dateOnly();
    const std::vector<Candidate> candidates = candidatesOf(patients);
    for (const IcsEvent& event : events) {
        if (event.start.isBefore(today))
            continue;
        // Points into `candidates`, which must stay unchanged while the loop runs.
        const Candidate* patient = matchPatient(event.summary, candidates);
        if (!patient) {
            ++result.unmatchedCount;
            continue;
        }
        // A missing end, or one not after the start, is replaced: an event from 10:00 to 10:00
        // becomes 10:00 to 10:15.
        const DateTime end = event.end && event.end->isAfter(event.start)
            ? *event.end
            : event.start.add(std::chrono::minutes(kDefaultMinutes));
        result.matched.append(MatchedAppointment{patient->id, patient->name, event.start, end});
    }
    return result;
}

QCoro::Task<CalendarImportResult> CalendarImportService::importAppointments(QList<MatchedAppointment> matches,
                                                                           qint64 officeId, qint64 therapistId)
{
    CalendarImportResult result;
    if (matches.isEmpty())
        co_return result;
    // The coroutine holds its own share, which keeps the service alive across the awaits.
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    try {
        QCoro::Task<std::vector<Appointment>> readingAppointments = entities->getAll<Appointment>();
        const std::vector<Appointment> existing = co_await readingAppointments;
        QCoro::Task<std::vector<Prescription>> readingPrescriptions = entities->getAll<Prescription>();
        const std::vector<Prescription> prescriptions = co_await readingPrescriptions;

        // What to write, grouped by patient in the order of first occurrence.
        std::vector<std::pair<qint64, std::vector<const MatchedAppointment*>>> groups;
        // These pointers, like those in `groups`, lead into `matches`, which must not be changed
        // until the rows are built.
        std::vector<const MatchedAppointment*> kept;
        for (const MatchedAppointment& match : std::as_const(matches)) {
            // Tested before the overlap checks, because a match from an earlier run could overlap
            // its own stored row and would then count as skipped. Deleted rows do not count as
            // stored.
            const bool stored = std::any_of(existing.begin(), existing.end(), [&](const Appointment& row) {
                return !row.deleted && row.patientId == match.patientId && row.therapistId == therapistId
                    && row.start.isAtSameMomentAs(match.start);
            });
            if (stored) {
                ++result.alreadyStoredCount;
                continue;
            }
            // Looks at the therapist's appointments with any patient, since the therapist's time
            // is what is taken.
            const bool booked = std::any_of(existing.begin(), existing.end(), [&](const Appointment& row) {
                return row.therapistId == therapistId && isSlotOccupying(row)
                    && DateTimeRange{row.start, row.end}.overlaps(DateTimeRange{match.start, match.end});
            });
            // Only kept matches block later ones, so the earlier in the list wins. With 9:00-10:00
            // kept, 9:30-10:30 is skipped, and 10:15-10:45 is kept although it overlaps the
            // skipped one.
            const bool clashes = std::any_of(kept.begin(), kept.end(), [&](const MatchedAppointment* other) {
                return DateTimeRange{other->start, other->end}.overlaps(DateTimeRange{match.start, match.end});
            });
            if (booked || clashes) {
                ++result.skippedCount;
                continue;
            }
            kept.push_back(&match);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& entry) { return entry.first == match.patientId; });
            // insert returns the new group's iterator; the old one would not survive a
            // reallocation of the vector.
            if (group == groups.end())
                group = groups.insert(groups.end(), {match.patientId, {}});
            group->second.push_back(&match);
        }

        std::vector<Appointment> rows;
        for (const auto& [patientId, group] : groups) {
            std::optional<qint64> prescriptionId;
            const auto orphan = std::find_if(prescriptions.begin(), prescriptions.end(), [&](const Prescription& row) {
                return !row.deleted && row.patientId == patientId && row.isOrphan();
            });
            if (orphan != prescriptions.end()) {
                prescriptionId = orphan->id;
            } else {
                Prescription placeholder;
                placeholder.createdAt = DateTime::now(clock_).toLocal();
                placeholder.patientId = patientId;
                placeholder.officeId = officeId;
                placeholder.type = u"orphan"_s;
                // A failure here stays with this patient: the appointments are still written,
                // without a prescription id, and the import goes on. The same happens when the
                // service returns none.
                try {
                    QCoro::Task<std::optional<Prescription>> adding = entities->add<Prescription>(placeholder);
                    const std::optional<Prescription> stored = co_await adding;
                    if (stored)
                        prescriptionId = stored->id;
                } catch (...) {
                    devLog(u"⚠️ Rezept für Patient "_s + QString::number(patientId) + u" nicht angelegt: "_s
                           + describeError(std::current_exception()));
                }
            }
            for (const MatchedAppointment* match : group) {
                Appointment appointment;
                appointment.patientId = patientId;
                appointment.therapistId = therapistId;
                appointment.officeId = officeId;
                appointment.start = match->start;
                appointment.end = match->end;
                appointment.prescriptionId = prescriptionId;
                rows.push_back(appointment);
            }
        }
        result.prescriptionCount = int(groups.size());

        // 250 rows go out as 0-100, 100-200 and 200-250. `to` is capped at the size, so the last
        // batch may be shorter.
        for (std::size_t from = 0; from < rows.size(); from += kBatchSize) {
            const std::size_t to = std::min(rows.size(), from + kBatchSize);
            QCoro::Task<std::vector<Appointment>> inserting
                = entities->addAll<Appointment>(std::vector<Appointment>(rows.begin() + qsizetype(from), rows.begin() + qsizetype(to)));
            const std::vector<Appointment> stored = co_await inserting;
            // Added up after each batch, so if the third one throws, the count still holds the
            // rows of the first two.
            result.storedCount += int(stored.size());
        }
        // Reloading is needed only when something was stored. An exception from it also ends up in
        // `error`, with the count of stored rows intact.
        if (result.storedCount > 0) {
            QCoro::Task<bool> reloadingPrescriptions = entities->initialLoadFromRemote<Prescription>();
            co_await reloadingPrescriptions;
            QCoro::Task<bool> reloadingAppointments = entities->initialLoadFromRemote<Appointment>();
            co_await reloadingAppointments;
        }
    } catch (...) {
        result.error = std::current_exception();
        devLog(u"❌ Kalenderimport nach "_s + QString::number(result.storedCount) + u" Terminen abgebrochen: "_s
               + describeError(result.error));
        co_return result;
    }
    devLog(u"✅ "_s + QString::number(result.storedCount) + u" Termine (mit "_s + QString::number(result.prescriptionCount)
           + u" Rezepten) aus Kalender importiert."_s);
    co_return result;
}
