/*
 * Reads, writes and copies accident insurers through one column table, and builds their two
 * address lines. fromJson, toJson and copyWith hold no column rules themselves: each asks tableOf
 * for the shared description and lets it do the work. A new column is therefore added to the
 * struct and the table, and to Changes if copies may alter it.
 */
#include "app/data/entities/accident_insurer.h"

#include <QStringList>

#include "app/data/entities/clearable.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

namespace {

// Joins two optional address parts with one space, and with no stray space when one is absent: no
// zip and "Bonn" give "Bonn", not " Bonn".
QString joinedLine(const std::optional<QString>& first, const std::optional<QString>& second)
{
    QStringList parts;
    for (const std::optional<QString>& part : {first, second}) {
        // Trimming comes before the emptiness test, so a part holding only spaces counts as
        // absent.
        const QString text = part.value_or(QString()).trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(u' ');
}

} // namespace

template<>
const TableSpec<AccidentInsurer>& tableOf<AccidentInsurer>()
{
    // Built on the first call and shared afterwards. The id and the deleted flag have no
    // copiedFrom because Changes has no member for them, so copyWith cannot set either.
    static const TableSpec<AccidentInsurer> description{QStringLiteral("accident_insurer"), {
        col(&AccidentInsurer::id, "id", u"id", ReadAs::optionalInt),
        col(&AccidentInsurer::officeId, "office_id", u"office_id", ReadAs::strictInt,
            copiedFrom<&AccidentInsurer::Changes::officeId>),
        col(&AccidentInsurer::name, "name", u"name", ReadAs::strictText, copiedFrom<&AccidentInsurer::Changes::name>),
        col(&AccidentInsurer::ik, "ik", u"ik", ReadAs::optionalText, copiedFrom<&AccidentInsurer::Changes::ik>),
        col(&AccidentInsurer::street, "street", u"street", ReadAs::optionalText,
            copiedFrom<&AccidentInsurer::Changes::street>),
        col(&AccidentInsurer::houseNumber, "house_number", u"house_number", ReadAs::optionalText,
            copiedFrom<&AccidentInsurer::Changes::houseNumber>),
        col(&AccidentInsurer::zip, "zip", u"zip", ReadAs::optionalText, copiedFrom<&AccidentInsurer::Changes::zip>),
        col(&AccidentInsurer::city, "city", u"city", ReadAs::optionalText, copiedFrom<&AccidentInsurer::Changes::city>),
        col(&AccidentInsurer::email, "email", u"email", ReadAs::optionalText,
            copiedFrom<&AccidentInsurer::Changes::email>),
        col(&AccidentInsurer::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

AccidentInsurer AccidentInsurer::fromJson(const Row& row)
{
    return tableOf<AccidentInsurer>().fromJson(row);
}

Row AccidentInsurer::toJson() const
{
    return tableOf<AccidentInsurer>().toJson(*this);
}

AccidentInsurer AccidentInsurer::copyWith(const Changes& c) const
{
    return tableOf<AccidentInsurer>().copyWith(*this, c);
}

QString AccidentInsurer::streetLine() const
{
    return joinedLine(street, houseNumber);
}

QString AccidentInsurer::cityLine() const
{
    return joinedLine(zip, city);
}
