/*
 * Reads insurers or tariffs from CSV text and puts them in place of the office's earlier rows.
 * MasterDataCsv splits the text and finds cells by header name, the parse methods build entities
 * and count the refused lines, and replaceRows adds the new rows before it marks the former ones
 * as deleted. When no line is accepted, the replacement is left out and the existing rows stay
 * live. The result carries the accepted and the skipped count.
 */
#include "app/data/billing/gkv/gkv_stammdaten_import_service.h"

#include <algorithm>
#include <optional>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include "app/data/database/daos/gkv_tariff_dao.h"
#include "app/data/database/daos/health_insurer_dao.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Rows asked for per id query. The backend must be able to return this many at once: a lower cap
// there would make a full page look like the last one and end the loop early.
constexpr int kIdPage = 1000;

// The data lines of a master-data CSV, each cell read by its header name.
class MasterDataCsv {
public:
    explicit MasterDataCsv(const QString& text)
    {
        // The pair is tried first, so a Windows line end counts as one break; files with mixed
        // line ends are read too.
        static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
        for (const QString& line : text.split(lineBreak)) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                lines_ << trimmed;
        }
        // A header alone, or no text at all, leaves no data lines, so the parse methods return no
        // rows and a skipped count of 0.
        if (lines_.size() < 2) {
            lines_.clear();
            return;
        }
        // The header decides for the whole file. With "ik;name" a later cell "Kasse A, Nord" stays
        // in one piece, because commas are then ordinary text.
        separator_ = lines_.first().contains(u';') ? u';' : u',';
        const QStringList names = lines_.first().split(separator_);
        // Names are stored in lower case, so lookups must use lower case as well: a header cell "
        // IK " is found as "ik".
        for (qsizetype i = 0; i < names.size(); ++i)
            columns_.insert(names[i].trimmed().toLower(), i); // a repeated name: the later column
        // The header may go only now, after the separator and the columns have been taken from it.
        lines_.removeFirst();
    }

    const QStringList& dataLines() const { return lines_; }

    QStringList cells(const QString& line) const
    {
        // Empty cells are kept, which holds the later ones at their header's index: "12;;x" gives
        // three cells.
        QStringList cells = line.split(separator_);
        for (QString& cell : cells)
            cell = cell.trimmed();
        return cells;
    }

    // The trimmed cell of the column; none when the header lacks it or the line is too short.
    std::optional<QString> cell(const QStringList& cells, const QString& column) const
    {
        const qsizetype index = columns_.value(column, -1);
        if (index < 0 || index >= cells.size())
            return std::nullopt;
        return cells[index];
    }

    // A missing column, a short line and an empty cell all come out as empty text, so callers
    // cannot tell them apart.
    QString text(const QStringList& cells, const QString& column) const { return cell(cells, column).value_or(QString()); }

    // Turns empty text into none, so optional entity fields never hold an empty string from here.
    std::optional<QString> optionalText(const QStringList& cells, const QString& column) const
    {
        const QString value = text(cells, column);
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }

private:
    QStringList lines_;
    QChar separator_ = u',';
    QHash<QString, qsizetype> columns_;
};

// A control character (a NUL among them) in a number cell: the row is refused, never read up to it.
bool hasControlCharacter(const std::optional<QString>& cell)
{
    // Cells arrive trimmed, so a tab at the edge is already gone and only one inside the text
    // counts. An absent cell has none.
    return cell && std::any_of(cell->cbegin(), cell->cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A decimal integer and nothing else: an optional sign, then digits.
std::optional<qint64> decimalInteger(const QString& cell)
{
    // Fixes the form before the conversion: "1250" and "-5" pass, "12,50", "1 250" and the empty
    // text do not.
    static const QRegularExpression pattern(u"\\A[+-]?[0-9]+\\z"_s);
    if (!pattern.match(cell).hasMatch())
        return std::nullopt;
    bool isInteger = false;
    // Matching digits can still be too large: 9223372036854775808 passes the pattern but exceeds
    // qint64, and so gives none.
    const qint64 value = cell.toLongLong(&isInteger);
    return isInteger ? std::optional<qint64>(value) : std::nullopt;
}

bool yesValue(const QString& cell)
{
    const QString value = cell.trimmed().toLower();
    // An empty cell, and so a missing column too, counts as yes. Text outside this list, such as
    // "nein" or "0", counts as no.
    return value.isEmpty() || value == u"1"_s || value == u"true"_s || value == u"ja"_s || value == u"j"_s
           || value == u"yes"_s;
}

} // namespace

GkvStammdatenImportService::GkvStammdatenImportService(Dependencies dependencies)
    : dependencies_(std::move(dependencies))
{
}

std::pair<std::vector<HealthInsurer>, int> GkvStammdatenImportService::parseInsurers(const QString& csv, qint64 officeId)
{
    const MasterDataCsv file(csv);
    std::vector<HealthInsurer> insurers;
    int skipped = 0;
    for (const QString& line : file.dataLines()) {
        const QStringList cells = file.cells(line);
        HealthInsurer insurer;
        insurer.officeId = officeId;
        insurer.ik = file.text(cells, u"ik"_s);
        insurer.name = file.text(cells, u"name"_s);
        insurer.dataAcceptancePointIk = file.optionalText(cells, u"data_acceptance_point_ik"_s);
        insurer.vknr = file.optionalText(cells, u"vknr"_s);
        // IK and name are required, while control characters are looked for only in the number
        // cells. If the header has no "ik" column, the IK is empty in each line, so all lines are
        // skipped and nothing gets replaced.
        if (insurer.ik.isEmpty() || insurer.name.isEmpty() || hasControlCharacter(insurer.ik)
            || hasControlCharacter(insurer.dataAcceptancePointIk) || hasControlCharacter(insurer.vknr)) {
            ++skipped;
            continue;
        }
        insurer.payerGroup = file.optionalText(cells, u"payer_group"_s);
        insurers.push_back(std::move(insurer));
    }
    // Moved explicitly, since inside the braces the vector would otherwise be copied into the
    // pair.
    return {std::move(insurers), skipped};
}

std::pair<std::vector<GkvTariff>, int> GkvStammdatenImportService::parseTariffs(const QString& csv, qint64 officeId)
{
    const MasterDataCsv file(csv);
    std::vector<GkvTariff> tariffs;
    int skipped = 0;
    for (const QString& line : file.dataLines()) {
        const QStringList cells = file.cells(line);
        GkvTariff tariff;
        tariff.officeId = officeId;
        tariff.positionNumber = file.text(cells, u"position_number"_s);
        // The price is in whole cents: "1250" is accepted as 1250, while "12.50" gives none and
        // the line is skipped below.
        const std::optional<qint64> price = decimalInteger(file.text(cells, u"price_cents"_s));
        tariff.insurerIk = file.optionalText(cells, u"insurer_ik"_s);
        if (tariff.positionNumber.isEmpty() || !price || hasControlCharacter(tariff.positionNumber)
            || hasControlCharacter(tariff.insurerIk)) {
            ++skipped;
            continue;
        }
        tariff.priceCents = *price;
        tariff.description = file.optionalText(cells, u"description"_s);
        tariff.region = file.optionalText(cells, u"region"_s);
        tariff.coPaymentApplicable = yesValue(file.text(cells, u"co_payment_applicable"_s));
        tariffs.push_back(std::move(tariff));
    }
    return {std::move(tariffs), skipped};
}

// The table must be the one that holds T, because the ids are read and marked there while the new
// rows go through the entity service. Parameters are taken by value so that they live in the
// coroutine across its suspensions; the service itself must outlive the task.
template<class T, class Dao>
QCoro::Task<void> GkvStammdatenImportService::replaceRows(QString table, std::shared_ptr<Dao> dao, qint64 officeId,
                                                         std::vector<T> rows)
{
    BackendClient& client = *dependencies_.client;
    // The live rows before the add, page by page.
    Row oldIds = Row::array();
    // The fixed order by id keeps the pages from overlapping or leaving gaps. With 2500 rows the
    // ranges start at 0, 1000 and 2000, and the last page ends the loop with 500 ids; exactly 1000
    // rows take a second, empty page.
    for (qint64 from = 0;; from += kIdPage) {
        QCoro::Task<std::vector<Row>> page = client.from(table)
                                                 .select(u"id"_s)
                                                 .eq(u"office_id"_s, officeId)
                                                 .eq(u"deleted"_s, false)
                                                 .order(u"id"_s)
                                                 .range(from, from + kIdPage - 1)
                                                 .list();
        const std::vector<Row> ids = co_await page;
        for (const Row& row : ids)
            oldIds.push_back(row.at("id"));
        if (qint64(ids.size()) < kIdPage)
            break;
    }

    // Adding comes before marking: if it throws, the earlier rows are still live. The ids were
    // collected beforehand, so the new rows are not among those marked below.
    QCoro::Task<std::vector<T>> add = dependencies_.entities->addAll(std::move(rows));
    co_await add;
    // On an office's first import there is nothing to mark, and the update is not sent with an
    // empty id list.
    if (oldIds.empty())
        co_return;

    // The rows stay in the table with their flag set. The select makes the update return them,
    // which the DAO and the entity service need below.
    QCoro::Task<std::vector<Row>> mark
        = client.from(table).update(Row{{"deleted", true}}).in(u"id"_s, std::move(oldIds)).select().list();
    const std::vector<Row> marked = co_await mark;
    std::vector<T> markedRows;
    markedRows.reserve(marked.size());
    for (const Row& row : marked)
        markedRows.push_back(T::fromJson(row));
    QCoro::Task<void> store = dao->insertAll(std::move(markedRows));
    co_await store;
    for (const Row& row : marked)
        dependencies_.entities->rememberOwnWrite(table, row);
    devLog(u"✅ "_s + table + u": "_s + QString::number(marked.size()) + u" earlier rows marked deleted."_s);
}

QCoro::Task<GkvImportResult> GkvStammdatenImportService::importInsurers(QString csv)
{
    const qint64 officeId = co_await dependencies_.office->getOfficeId();
    std::pair<std::vector<HealthInsurer>, int> parsed = parseInsurers(csv, officeId);
    // Counted before the vector is moved into the replacement, after which its size could no
    // longer be relied on.
    const GkvImportResult result{int(parsed.first.size()), parsed.second};
    if (!parsed.first.empty()) {
        QCoro::Task<void> replace
            = replaceRows<HealthInsurer>(u"health_insurer"_s, dependencies_.insurerDao, officeId, std::move(parsed.first));
        co_await replace;
    }
    co_return result;
}

QCoro::Task<GkvImportResult> GkvStammdatenImportService::importTariffs(QString csv)
{
    // The office is the only filter when the earlier rows are collected, so a file with the
    // tariffs of one insurer or region also retires those of the others.
    const qint64 officeId = co_await dependencies_.office->getOfficeId();
    std::pair<std::vector<GkvTariff>, int> parsed = parseTariffs(csv, officeId);
    const GkvImportResult result{int(parsed.first.size()), parsed.second};
    if (!parsed.first.empty()) {
        QCoro::Task<void> replace
            = replaceRows<GkvTariff>(u"gkv_tariff"_s, dependencies_.tariffDao, officeId, std::move(parsed.first));
        co_await replace;
    }
    co_return result;
}
