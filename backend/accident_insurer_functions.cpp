/*
 * Reads the shipped insurer catalogue from an embedded JSON resource and copies into an office's
 * `accident_insurer` table the entries it lacks. The parsed catalogue is kept for the life of the
 * process and shared by all callers as a const list. Seeding first checks the caller's right, then
 * collects the names of the office's live insurers and inserts the remaining entries in one
 * request. Names on both sides go through the same key function, so that spelling differences in
 * case or outer blanks do not create a second row.
 */
#include "backend/accident_insurer_functions.h"

#include <optional>

#include <QFile>
#include <QSet>

#include "backend/function_registry.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

std::vector<Row> readCatalogue()
{
    QFile file(u":/lumrik/backend/data/accident_insurers.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(u"Berufsgenossenschaften: Katalogdatei fehlt"_s);
    const QByteArray bytes = file.readAll();
    // With exceptions switched off by the last argument, broken JSON yields a discarded value,
    // which fails the object test below and ends in the StateError.
    const Row document = Row::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!document.is_object() || !document.contains("insurers") || !document["insurers"].is_array())
        throw StateError(u"Berufsgenossenschaften: Katalogdatei ist beschädigt"_s);
    static const char* const kColumns[] = {"name", "ik", "street", "house_number", "zip", "city"};
    std::vector<Row> entries;
    for (const Row& entry : document["insurers"]) {
        // Seeding reads `entry["name"]` without a check and relies on this filter.
        if (!entry.is_object() || !entry.value("name", Row()).is_string())
            continue;
        Row row = Row::object();
        for (const char* column : kColumns) {
            if (entry.contains(column) && entry[column].is_string())
                row[column] = entry[column];
        }
        entries.push_back(std::move(row));
    }
    return entries;
}

QString nameKey(const Row& name)
{
    return name.is_string() ? rowString(name).trimmed().toLower() : QString();
}

} // namespace

// If reading throws, the static stays uninitialised and the next call tries again.
const std::vector<Row>& accidentInsurerCatalogue()
{
    // Read once: the practice server runs handlers on worker threads, and a static's first use is safe there.
    static const std::vector<Row> catalogue = readCatalogue();
    return catalogue;
}

Row seedAccidentInsurers(FunctionContext& context, const Row& params)
{
    const std::optional<qint64> officeId = integerParam(params.is_object() ? params.value("p_office_id", Row()) : Row());
    if (!officeId)
        throw BackendError(u"seed_accident_insurers: parameter \"p_office_id\" must be an integer"_s, u"22023"_s);
    requireRight(context, Row(*officeId), u"office_settings"_s, u"seed_accident_insurers"_s);

    TableRequest existing;
    existing.table = u"accident_insurer"_s;
    existing.columns = u"name,deleted"_s;
    existing.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, Row(*officeId)});
    QSet<QString> known;
    for (const Row& insurer : context.run(existing).rows) {
        // Only a true `deleted` frees the name, so a deleted insurer can be added again.
        if (insurer.value("deleted", Row(false)) != Row(true))
            known.insert(nameKey(insurer.value("name", Row())));
    }

    Row rows = Row::array();
    for (const Row& entry : accidentInsurerCatalogue()) {
        const QString key = nameKey(entry["name"]);
        if (key.isEmpty() || known.contains(key))
            continue;
        // Also catches duplicates inside the catalogue: of "Abc" and " abc " only the first is
        // inserted.
        known.insert(key);
        Row row = entry;
        row["office_id"] = *officeId;
        row["deleted"] = false;
        rows.push_back(std::move(row));
    }
    const qint64 added = qint64(rows.size());
    if (added > 0) {
        TableRequest insert;
        insert.method = TableMethod::Insert;
        insert.table = u"accident_insurer"_s;
        insert.body = std::move(rows);
        insert.returning = Returning::None;
        context.run(insert);
    }
    return Row(added);
}
