#include "app/data/entities/treatment.h"

#include "app/data/entities/row_rules.h"

Treatment Treatment::fromJson(const Row& row)
{
    Treatment t;
    t.id = rd::optionalInt(row, "id").get();
    t.name = rd::strictText(row, "name");
    t.shortName = rd::optionalText(row, "short_name").get();
    t.duration = rd::strictInt(row, "duration");
    t.officeId = rd::strictInt(row, "office_id");
    t.durationPrivate = rd::optionalInt(row, "duration_private").get();
    t.priceCents = rd::optionalInt(row, {"price_cents", "priceCents"}).orDefault(0);
    t.bgPriceCents = rd::optionalInt(row, {"bg_price_cents", "bgPriceCents"}).get();
    t.selfPayPriceCents = rd::optionalInt(row, {"self_pay_price_cents", "selfPayPriceCents"}).get();
    t.positionNumber = rd::optionalText(row, {"position_number", "positionNumber"}).get();
    t.initialConsultation = rd::flagWithDefault(row, {"initial_consultation", "initialConsultation"}, false);
    t.therapyType = rd::optionalText(row, {"therapy_type", "therapyType"}).get();
    t.withoutTherapist = rd::strictFlag(row, "without_therapist");
    t.deleted = rd::flagWithDefault(row, "deleted", false);
    return t;
}

Row Treatment::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["name"] = wr::asIs(name);
    row["short_name"] = wr::asIs(shortName);
    row["duration"] = wr::asIs(duration);
    row["office_id"] = wr::asIs(officeId);
    row["duration_private"] = wr::asIs(durationPrivate);
    row["price_cents"] = wr::asIs(priceCents);
    row["bg_price_cents"] = wr::asIs(bgPriceCents);
    row["self_pay_price_cents"] = wr::asIs(selfPayPriceCents);
    row["position_number"] = wr::asIs(positionNumber);
    row["initial_consultation"] = wr::asIs(initialConsultation);
    row["therapy_type"] = wr::asIs(therapyType.value());
    row["without_therapist"] = wr::asIs(withoutTherapist);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

QString Treatment::normalizeTherapyType(const std::optional<QString>& text)
{
    if (text && text->trimmed().toLower() == u"sporttherapie")
        return QStringLiteral("sporttherapie");
    return QStringLiteral("physiotherapie");
}
