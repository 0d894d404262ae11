/*
 * Turns an imported table of unsubscribed addresses into a newsletter switch-off on the matching
 * patient rows. The steps build on each other: detectEmailColumn picks the column, collectEmails
 * reads it, and unsubscribe takes the resulting list, finds the rows through findPatients and
 * emailHashes, and then writes. The patient query compares hashes, so it carries no plain address.
 * Nothing is remembered between calls except the injected dependencies. Failed requests are not
 * caught here and reach whoever awaits the task.
 */
#include "app/data/services/communication/unsubscribe_import_service.h"

#include <set>

#include <QRegularExpression>

#include "app/data/crypto/field_crypto.h"
#include "app/data/di/service_locator.h"
#include "app/data/entities/patient.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression& emailPattern()
{
    // Unicode properties so that \s also covers the no-break spaces of spreadsheet exports.
    static const QRegularExpression pattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

// Covers the same three fields as operator==, so equal results have equal hashes. A field added to
// the comparison may be left out here, but a field hashed here must also be compared.
size_t qHash(const UnsubscribeImportResult& result, size_t seed) noexcept
{
    return qHashMulti(seed, result.read, result.unsubscribed, result.withoutMatch);
}

UnsubscribeImportService::UnsubscribeImportService(Dependencies dependencies) : d_(std::move(dependencies))
{
    // An empty function would throw when emailHashes calls it. The default asks for the
    // process-wide instance at each use instead of keeping the one that exists at construction.
    if (!d_.crypto)
        d_.crypto = [] { return FieldCrypto::instance(); };
}

bool UnsubscribeImportService::isEmailAddress(const QString& text)
{
    return emailPattern().match(text).hasMatch();
}

QStringList UnsubscribeImportService::collectEmails(const PatientImportTable& table, int column)
{
    QStringList addresses;
    // A negative column gives an empty list, and so does one beyond the end of every row.
    if (column < 0)
        return addresses;
    QSet<QString> seen;
    for (const QStringList& row : table.rows) {
        if (column >= row.size())
            continue;
        const QString address = row[column].trimmed().toLower();
        if (!isEmailAddress(address) || seen.contains(address))
            continue;
        seen.insert(address);
        addresses << address;
    }
    return addresses;
}

std::optional<int> UnsubscribeImportService::emailColumnFromMapping(const QStringList& headers,
                                                                    const PatientImportHeaderMapping& mapping)
{
    for (int i = 0; i < headers.size(); ++i) {
        // The exact header goes first, so two headers that differ only in outer blanks can still
        // be mapped to different fields.
        auto found = mapping.constFind(headers[i]);
        if (found == mapping.constEnd())
            found = mapping.constFind(headers[i].trimmed());
        if (found != mapping.constEnd() && found.value() == PatientImportField::email)
            return i;
    }
    return std::nullopt;
}

std::optional<int> UnsubscribeImportService::guessEmailColumnFromValues(const PatientImportTable& table)
{
    std::vector<int> counts;
    for (const QStringList& row : table.rows) {
        // Rows may differ in length; the counters grow to the widest row seen so far and new ones
        // start at 0.
        if (int(counts.size()) < row.size())
            counts.resize(std::size_t(row.size()), 0);
        for (int i = 0; i < row.size(); ++i) {
            if (isEmailAddress(row[i].trimmed()))
                ++counts[std::size_t(i)];
        }
    }
    std::optional<int> best;
    for (int i = 0; i < int(counts.size()); ++i) {
        // Only a strictly higher count replaces the best column, which keeps the leftmost on a
        // tie. Counts of 0, 4, 4, 2 give column 1; counts of 0, 0 give none.
        if (counts[std::size_t(i)] > 0 && (!best || counts[std::size_t(i)] > counts[std::size_t(*best)]))
            best = i;
    }
    return best;
}

QCoro::Task<std::optional<int>> UnsubscribeImportService::detectEmailColumn(PatientImportTable table)
{
    if (d_.patientImport) {
        // Only the headers are handed over, not the rows. No mapping, or a mapping without the
        // e-mail field, falls through to the next step.
        const std::optional<PatientImportHeaderMapping> ai = co_await d_.patientImport->requestAiMapping(table.headers);
        if (ai) {
            if (const std::optional<int> column = emailColumnFromMapping(table.headers, *ai))
                co_return column;
        }
    }
    if (const std::optional<int> column =
            emailColumnFromMapping(table.headers, PatientImportService::heuristicMapping(table.headers)))
        co_return column;
    co_return guessEmailColumnFromValues(table);
}

std::map<QString, QString> UnsubscribeImportService::emailHashes(const QStringList& addresses) const
{
    // Keyed by hash, so the size of the map is the number of distinct hashes that findPatients
    // later compares with its matches.
    std::map<QString, QString> hashes;
    const std::shared_ptr<const FieldCrypto> crypto = d_.crypto();
    for (const QString& address : addresses) {
        if (const std::optional<QString> hash = crypto->emailHash(address))
            hashes.emplace(*hash, address);
    }
    return hashes;
}

QCoro::Task<UnsubscribeMatches> UnsubscribeImportService::findPatients(QStringList addresses)
{
    const std::map<QString, QString> hashes = emailHashes(addresses);
    // Without a hash there is nothing to look up, so neither the practice id nor any row is
    // requested.
    if (hashes.empty())
        co_return UnsubscribeMatches{};
    const qint64 officeId = co_await d_.getOfficeId();

    std::vector<QString> all;
    all.reserve(hashes.size());
    for (const auto& [hash, address] : hashes)
        all.push_back(hash);

    UnsubscribeMatches matches;
    std::set<QString> matched;
    // The hashes go out in slices, one request after the other: 250 hashes make three requests of
    // 100, 100 and 50.
    for (std::size_t start = 0; start < all.size(); start += kChunkSize) {
        Row chunk = Row::array();
        for (std::size_t i = start; i < std::min(all.size(), start + kChunkSize); ++i)
            chunk.push_back(all[i].toStdString());
        QCoro::Task<std::vector<Row>> request = d_.client->from(u"patient"_s)
                                                    .select(u"id,email_hash"_s)
                                                    .eq(u"office_id"_s, officeId)
                                                    .eq(u"deleted"_s, false)
                                                    .in(u"email_hash"_s, std::move(chunk))
                                                    .list();
        const std::vector<Row> rows = co_await std::move(request);
        for (const Row& row : rows) {
            const auto id = row.find("id");
            // A row without an integer id cannot be updated. It is skipped before its hash is
            // noted, so it does not count as a match either.
            if (id == row.end() || !isJsonInteger(*id))
                continue;
            matches.ids.push_back(id->get<qint64>());
            const auto hash = row.find("email_hash");
            if (hash != row.end() && hash->is_string())
                matched.insert(rowString(*hash));
        }
    }
    // Counts hashes, not patients, because several patients can share one address. With 5 hashes
    // and 3 rows, two of them with the same hash, there are 3 ids, 2 matched hashes and 3 without
    // a match.
    matches.unmatchedCount = int(hashes.size()) - int(matched.size());
    co_return matches;
}

QCoro::Task<UnsubscribeImportResult> UnsubscribeImportService::unsubscribe(QStringList addresses)
{
    if (addresses.isEmpty())
        co_return UnsubscribeImportResult{};
    const int read = int(addresses.size());
    const UnsubscribeMatches matches = co_await findPatients(addresses);
    // No update is sent for an empty id list; the result still reports how many addresses were
    // read and unmatched.
    if (matches.ids.empty())
        co_return UnsubscribeImportResult{read, 0, matches.unmatchedCount};
    Row fields = Row::object();
    fields["newsletter_enabled"] = false;
    // The count comes from the update itself, so it can differ from the number of ids found.
    QCoro::Task<int> write = d_.entities->updateFieldsForIds<Patient>(matches.ids, std::move(fields));
    const int updated = co_await std::move(write);
    co_return UnsubscribeImportResult{read, updated, matches.unmatchedCount};
}

void registerUnsubscribeImportService(ServiceLocator& locator)
{
    // The locator outlives its registrations, so the factory may hold on to it.
    locator.registerLazySingleton<UnsubscribeImportService>([&locator] {
        // The lambda below holds this pointer by value, which keeps the practice service alive as
        // long as the import service can ask for the id.
        const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
        return std::make_shared<UnsubscribeImportService>(UnsubscribeImportService::Dependencies{
            .patientImport = locator.getShared<PatientImportService>(),
            .entities = locator.getShared<UniversalEntityService>(),
            .client = locator.getShared<BackendClient>(),
            .getOfficeId = [office] { return office->getOfficeId(); },
            .crypto = nullptr,
        });
    });
}
