/*
 * Derives a short label for the subject of an audit entry, once from a row in memory and once as
 * an SQL expression for a row variable. Both follow the same precedence: first and last name, then
 * `name`, then `public_invoice_number`. Empty texts count as missing in both, so a change to one
 * side has to be made in the other as well.
 */
#include "backend/audit_subject.h"

#include "backend/postgres/pg_connection.h"

using namespace Qt::StringLiterals;

namespace {

// A filled text, or the text form of a number (a public number stored as one).
std::optional<std::string> filled(const Row& row, const char* key)
{
    const auto found = row.find(key);
    if (found == row.end())
        return std::nullopt;
    if (found->is_string()) {
        std::string text = found->get<std::string>();
        return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
    }
    // Fractions, booleans and nested values give no label.
    if (found->is_number_integer())
        return std::to_string(found->get<std::int64_t>());
    return std::nullopt;
}

} // namespace

std::optional<std::string> auditSubjectLabel(const Row& row)
{
    if (!row.is_object())
        return std::nullopt;
    const std::optional<std::string> first = filled(row, "first_name");
    const std::optional<std::string> last = filled(row, "last_name");
    if (first && last)
        return *first + ' ' + *last;
    // A single name stands alone and still goes before `name`.
    if (first || last)
        return first ? first : last;
    if (std::optional<std::string> name = filled(row, "name"))
        return name;
    return filled(row, "public_invoice_number");
}

QString auditSubjectSql(const TableDef& table, const QString& rowVariable)
{
    const auto column = [&](const QString& name) {
        // The cast lets a numeric column be compared with '', and nullif turns an empty text into
        // NULL so that coalesce moves on.
        return u"nullif(%1.%2::text, '')"_s.arg(rowVariable, pgIdentifier(name));
    };
    QStringList choices;
    const bool first = table.hasColumn(u"first_name"_s);
    const bool last = table.hasColumn(u"last_name"_s);
    // Columns are looked up while building, because SQL naming a column the table lacks would
    // fail.
    if (first || last) {
        // concat_ws leaves out NULLs: one name alone stands without a blank.
        choices << u"nullif(concat_ws(' ', %1, %2), '')"_s.arg(first ? column(u"first_name"_s) : u"NULL"_s,
                                                               last ? column(u"last_name"_s) : u"NULL"_s);
    }
    if (table.hasColumn(u"name"_s))
        choices << column(u"name"_s);
    if (table.hasColumn(u"public_invoice_number"_s))
        choices << column(u"public_invoice_number"_s);
    // This is the SQL word NULL, so the result can be placed in a statement as it is.
    if (choices.isEmpty())
        return u"NULL"_s;
    return choices.size() == 1 ? choices.front() : u"coalesce(%1)"_s.arg(choices.join(u", "_s));
}
