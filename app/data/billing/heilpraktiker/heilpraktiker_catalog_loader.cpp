/*
 * Lays the backend's fee positions over the built-in ones. load runs the query, packs the rows
 * into one JSON array and passes it to fromRows, which converts them and calls mergeWithDefaults.
 * A failed query or conversion is logged and answered by a merge with nothing, which is the
 * built-in list. That list is parsed once and shared, and each merge changes its own copy.
 */
#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_loader.h"

#include <exception>
#include <map>

#include <QFile>

#include "platform/async/outcome.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

QList<HeilpraktikerCatalogEntry> readBuiltIn()
{
    QFile file(u":/billing/heilpraktiker_catalog.json"_s);
    QList<HeilpraktikerCatalogEntry> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QByteArray bytes = file.readAll();
    const Row rows = Row::parse(bytes.constData(), bytes.constData() + bytes.size());
    for (const Row& row : rows)
        entries.append(HeilpraktikerCatalogEntry::fromJson(row));
    return entries;
}

QList<HeilpraktikerCatalogEntry> entriesOf(const Row& rows)
{
    QList<HeilpraktikerCatalogEntry> entries;
    if (!rows.is_array())
        return entries;
    for (const Row& row : rows) {
        if (row.is_object())
            entries.append(HeilpraktikerCatalogEntry::fromJson(row));
    }
    return entries;
}

void logFailure(const QString& error)
{
    devLog(u"❌ load default_heilpraktiker_service failed: "_s + error);
}

} // namespace

const QList<HeilpraktikerCatalogEntry>& HeilpraktikerCatalogLoader::builtIn()
{
    // The first call parses the resource; the initialisation of a local static runs once even when
    // several threads arrive together.
    static const QList<HeilpraktikerCatalogEntry> entries = readBuiltIn();
    return entries;
}

QList<HeilpraktikerCatalogEntry> HeilpraktikerCatalogLoader::mergeWithDefaults(const QList<HeilpraktikerCatalogEntry>& loaded)
{
    QList<HeilpraktikerCatalogEntry> merged = builtIn();
    // Index of each key in merged; emplace keeps the first index should a key occur twice.
    std::map<QString, qsizetype> positions;
    for (qsizetype i = 0; i < merged.size(); ++i)
        positions.emplace(merged[i].key(), i);
    for (const HeilpraktikerCatalogEntry& entry : loaded) {
        if (entry.type.isEmpty() || entry.code.isEmpty())
            continue;
        const auto found = positions.find(entry.key());
        if (found != positions.end()) {
            merged[found->second] = entry;
        } else {
            // Recorded before the append, when size() is still the index the entry is about to
            // get. A later row with the same key then overwrites this one instead of adding a
            // duplicate.
            positions.emplace(entry.key(), merged.size());
            merged.append(entry);
        }
    }
    return merged;
}

QList<HeilpraktikerCatalogEntry> HeilpraktikerCatalogLoader::fromRows(const Row& rows)
{
    try {
        // A single bad price discards all loaded rows, since entriesOf throws before the merge
        // begins.
        return mergeWithDefaults(entriesOf(rows));
    } catch (...) {
        logFailure(describeError(std::current_exception()));
        return mergeWithDefaults({});
    }
}

QCoro::Task<QList<HeilpraktikerCatalogEntry>> HeilpraktikerCatalogLoader::load(BackendClient& client)
{
    QCoro::Task<std::vector<Row>> query = client.from(u"default_heilpraktiker_service"_s)
                                              .select(u"type,code,name,short_name,price_min_cents,price_max_cents"_s)
                                              .eq(u"deleted"_s, false)
                                              .list();
    Outcome<std::vector<Row>> rows = co_await outcomeOf(std::move(query));
    if (rows.error) {
        logFailure(describeError(rows.error));
        co_return mergeWithDefaults({});
    }
    Row list = Row::array();
    for (Row& row : *rows.value)
        list.push_back(std::move(row));
    co_return fromRows(list);
}
