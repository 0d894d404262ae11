/*
 * Turns rows of the backend's default catalogue into treatments of one practice. Both imports
 * first collect the names of the live treatments they are given, then add entries one at a time
 * and remember each stored name, so a name repeated in the source is added once. The sport import
 * prefers copies of the practice's own treatments and reads the catalogue only when that pass
 * created nothing. Nothing is caught here, so an error ends the import at that entry.
 */
#include "app/data/services/onboarding/default_treatment_import.h"

#include <QSet>

#include "app/data/entities/row_rules.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {

// Stored as the therapy type of new sport treatments and compared with existing ones to recognise
// them, so both uses must keep the same spelling.
const QString kSportTherapy = u"sporttherapie"_s;

// Has to match the trimmed, lower-cased form the imports look up: " Massage " and "MASSAGE" both
// become "massage".
QString nameKey(const QString& name)
{
    return name.trimmed().toLower();
}

// Client and columns are taken by value so that they stay alive in the coroutine while the request
// runs.
QCoro::Task<std::vector<Row>> readCatalogue(std::shared_ptr<BackendClient> client, QString columns)
{
    std::vector<Row> rows = co_await client->from(u"default_treatment"_s).select(columns).eq(u"deleted"_s, false).list();
    // The field readers used on the rows expect objects, so other JSON values are dropped before a
    // caller sees them.
    std::erase_if(rows, [](const Row& row) { return !row.is_object(); });
    co_return rows;
}

std::optional<QString> shortNameOf(const Row& row)
{
    return rd::optionalText(row, "short_name").get();
}

// The fields that a copied treatment and a catalogue row have in common, so both sources go
// through addSportTherapy.
struct SportEntry {
    QString name;
    std::optional<QString> shortName;
    qint64 duration = 0;
    qint64 priceCents = 0;
};

// Adds one sport therapy unless its name is known; true when the backend stored it.
QCoro::Task<bool> addSportTherapy(std::shared_ptr<UniversalEntityService> entities, SportEntry entry, qint64 officeId,
                                  QSet<QString>* knownSportNames)
{
    const QString name = entry.name.trimmed();
    // The set holds lower-cased names, so the lookup must be lower-cased too. It belongs to the
    // caller and has to live until this task has finished.
    if (name.isEmpty() || knownSportNames->contains(name.toLower()))
        co_return false;
    Treatment treatment;
    treatment.name = name;
    treatment.shortName = entry.shortName;
    treatment.duration = entry.duration;
    treatment.priceCents = entry.priceCents;
    treatment.officeId = officeId;
    treatment.withoutTherapist = false;
    treatment.therapyType = kSportTherapy;
    const std::optional<Treatment> added = co_await entities->add<Treatment>(std::move(treatment));
    if (!added)
        co_return false;
    // Remembered only after the backend stored it; a refused entry leaves its name free for a
    // later one.
    knownSportNames->insert(name.toLower());
    co_return true;
}

} // namespace

bool isSportTherapyLikeName(const QString& name, const std::optional<QString>& shortName)
{
    // The space keeps a mark from forming across the border: name "KG" with short name "G1" gives
    // "kg g1", which does not contain "kgg".
    const QString text = (name + u' ' + shortName.value_or(QString())).toLower();
    for (const QString& mark : {u"kgg"_s, u"gerät"_s, u"geraet"_s, u"sportther"_s}) {
        if (text.contains(mark))
            return true;
    }
    return false;
}

QCoro::Task<int> importDefaultTreatments(std::shared_ptr<BackendClient> client,
                                         std::shared_ptr<UniversalEntityService> entities,
                                         std::vector<Treatment> existing, qint64 officeId)
{
    const std::vector<Row> rows = co_await readCatalogue(
        client, u"name,short_name,duration,duration_private,price_cents,without_therapist"_s);
    if (rows.empty())
        co_return 0;

    QSet<QString> known;
    for (const Treatment& treatment : existing) {
        // Deleted treatments do not block a name, so a catalogue entry the practice once deleted
        // is added again.
        if (!treatment.deleted)
            known.insert(nameKey(treatment.name));
    }

    int created = 0;
    for (const Row& row : rows) {
        const QString name = rd::optionalText(row, "name").get().value_or(QString()).trimmed();
        if (name.isEmpty() || known.contains(name.toLower()))
            continue;
        Treatment treatment;
        treatment.name = name;
        treatment.shortName = shortNameOf(row);
        // A row without a usable duration gets 20, one without a price gets 0. The private
        // duration has no default and stays empty.
        treatment.duration = rd::numericInt(row, "duration").orDefault(20);
        treatment.durationPrivate = rd::numericInt(row, "duration_private").get();
        treatment.priceCents = rd::numericInt(row, "price_cents").orDefault(0);
        treatment.withoutTherapist = rd::optionalFlag(row, "without_therapist").orDefault(false);
        treatment.therapyType = Treatment::TherapyType();
        treatment.initialConsultation = false;
        treatment.deleted = false;
        treatment.officeId = officeId;
        const std::optional<Treatment> added = co_await entities->add<Treatment>(std::move(treatment));
        if (added) {
            ++created;
            // Keeps a second catalogue row of the same name from being added in this run.
            known.insert(name.toLower());
        }
    }
    co_return created;
}

QCoro::Task<int> importDefaultSportTherapies(std::shared_ptr<BackendClient> client,
                                             std::shared_ptr<UniversalEntityService> entities,
                                             std::vector<Treatment> existing, qint64 officeId)
{
    QSet<QString> knownSportNames;
    for (const Treatment& treatment : existing) {
        // Only sport therapies count as known. A sport copy carries the name of its non-sport
        // source, so counting all names would block each copy.
        if (!treatment.deleted && treatment.therapyType.value() == kSportTherapy)
            knownSportNames.insert(nameKey(treatment.name));
    }

    int created = 0;
    for (const Treatment& treatment : existing) {
        // Sport therapies are skipped as sources, otherwise they would be copied from themselves.
        if (treatment.deleted || treatment.therapyType.value() == kSportTherapy
            || !isSportTherapyLikeName(treatment.name, treatment.shortName))
            continue;
        // Named locals: temporaries inside a co_await expression are not safe with g++ 12.
        SportEntry sportCopy{treatment.name, treatment.shortName, treatment.duration, treatment.priceCents};
        const bool added = co_await addSportTherapy(entities, std::move(sportCopy), officeId, &knownSportNames);
        if (added)
            ++created;
    }
    // Copies of the practice's own treatments are enough. The catalogue is used when this pass
    // stored nothing, which includes the case that the matching copies were already known.
    if (created > 0)
        co_return created;

    const std::vector<Row> rows = co_await readCatalogue(client, u"name,short_name,duration,price_cents"_s);
    for (const Row& row : rows) {
        const QString name = rd::optionalText(row, "name").get().value_or(QString());
        const std::optional<QString> shortName = shortNameOf(row);
        if (!isSportTherapyLikeName(name, shortName))
            continue;
        // The default duration is 30 here, against 20 in importDefaultTreatments.
        SportEntry entry{name, shortName, rd::numericInt(row, "duration").orDefault(30),
                         rd::numericInt(row, "price_cents").orDefault(0)};
        const bool added = co_await addSportTherapy(entities, std::move(entry), officeId, &knownSportNames);
        if (added)
            ++created;
    }
    co_return created;
}
