#include "app/data/entities/accident_insurer.h"

#include <QStringList>

#include "app/data/entities/clearable.h"
#include "app/data/entities/row_rules.h"

namespace {

QString joinedLine(const std::optional<QString>& first, const std::optional<QString>& second)
{
    QStringList parts;
    for (const std::optional<QString>& part : {first, second}) {
        const QString text = part.value_or(QString()).trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(u' ');
}

} // namespace

AccidentInsurer AccidentInsurer::fromJson(const Row& row)
{
    AccidentInsurer a;
    a.id = rd::optionalInt(row, "id").get();
    a.officeId = rd::strictInt(row, "office_id");
    a.name = rd::strictText(row, "name");
    a.ik = rd::optionalText(row, "ik").get();
    a.street = rd::optionalText(row, "street").get();
    a.houseNumber = rd::optionalText(row, "house_number").get();
    a.zip = rd::optionalText(row, "zip").get();
    a.city = rd::optionalText(row, "city").get();
    a.email = rd::optionalText(row, "email").get();
    a.deleted = rd::flagWithDefault(row, "deleted", false);
    return a;
}

Row AccidentInsurer::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["name"] = wr::asIs(name);
    row["ik"] = wr::asIs(ik);
    row["street"] = wr::asIs(street);
    row["house_number"] = wr::asIs(houseNumber);
    row["zip"] = wr::asIs(zip);
    row["city"] = wr::asIs(city);
    row["email"] = wr::asIs(email);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

AccidentInsurer AccidentInsurer::copyWith(const Changes& c) const
{
    AccidentInsurer a = *this;
    a.officeId = keepOnNull(officeId, c.officeId);
    a.name = keepOnNull(name, c.name);
    a.ik = keepOnNull(ik, c.ik);
    a.street = keepOnNull(street, c.street);
    a.houseNumber = keepOnNull(houseNumber, c.houseNumber);
    a.zip = keepOnNull(zip, c.zip);
    a.city = keepOnNull(city, c.city);
    a.email = keepOnNull(email, c.email);
    return a;
}

QString AccidentInsurer::streetLine() const
{
    return joinedLine(street, houseNumber);
}

QString AccidentInsurer::cityLine() const
{
    return joinedLine(zip, city);
}
