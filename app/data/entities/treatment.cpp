/*
 * Maps catalogue treatments to and from rows and reduces therapy types to two texts. The therapy
 * type passes through a pair of small converters, because its member is a class and not a plain
 * text. The constructors of that class call normalizeTherapyType, so reading a row and setting the
 * field in code obey the same rule.
 */
#include "app/data/entities/treatment.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

namespace {

QString therapyTypeText(const Treatment::TherapyType& type)
{
    return type.value();
}

// Normalises on the way in: " Sporttherapie " is held as "sporttherapie" and an unknown text as
// "physiotherapie", and the held text is what a later write gives back.
Treatment::TherapyType therapyTypeOf(const QString& text)
{
    return Treatment::TherapyType(text);
}

} // namespace

// Older rows carry camelCase keys, read as fallbacks. The local table was made with "withoutTherapist" in
// sixth place.
template<>
const TableSpec<Treatment>& tableOf<Treatment>()
{
    // LocalAt counts from zero, so 5 puts without_therapist after office_id and ahead of
    // duration_private, although it is listed near the end. A missing price_cents reads as 0,
    // while the other two prices stay empty, which keeps "not set" apart from a price of 0.
    static const TableSpec<Treatment> description{QStringLiteral("treatment"), {
        col(&Treatment::id, "id", u"id", ReadAs::optionalInt),
        col(&Treatment::name, "name", u"name", ReadAs::strictText),
        col(&Treatment::shortName, "short_name", u"shortName", ReadAs::optionalText),
        col(&Treatment::duration, "duration", u"duration", ReadAs::strictInt),
        col(&Treatment::officeId, "office_id", u"officeId", ReadAs::strictInt),
        col(&Treatment::durationPrivate, "duration_private", u"durationPrivate", ReadAs::optionalInt),
        col(&Treatment::priceCents, "price_cents", u"priceCents", ReadAs::optionalInt.orNumber(0), FallbackKey{"priceCents"}),
        col(&Treatment::bgPriceCents, "bg_price_cents", u"bgPriceCents", ReadAs::optionalInt, FallbackKey{"bgPriceCents"}),
        col(&Treatment::selfPayPriceCents, "self_pay_price_cents", u"selfPayPriceCents", ReadAs::optionalInt,
            FallbackKey{"selfPayPriceCents"}),
        col(&Treatment::positionNumber, "position_number", u"positionNumber", ReadAs::optionalText,
            FallbackKey{"positionNumber"}),
        col(&Treatment::initialConsultation, "initial_consultation", u"initial_consultation", ReadAs::flagOr(false),
            FallbackKey{"initialConsultation"}),
        col(&Treatment::therapyType, "therapy_type", u"therapy_type", ReadAs::optionalText,
            heldAs(therapyTypeText, therapyTypeOf), FallbackKey{"therapyType"}),
        col(&Treatment::withoutTherapist, "without_therapist", u"withoutTherapist", ReadAs::strictFlag, LocalAt{5}),
        col(&Treatment::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

Treatment Treatment::fromJson(const Row& row)
{
    return tableOf<Treatment>().fromJson(row);
}

Row Treatment::toJson() const
{
    return tableOf<Treatment>().toJson(*this);
}

QString Treatment::normalizeTherapyType(const std::optional<QString>& text)
{
    // Null, blank and misspelt texts all fall through to the default, so the function cannot fail
    // and its result does not tell an unknown text from a stated "physiotherapie".
    if (text && text->trimmed().toLower() == u"sporttherapie")
        return QStringLiteral("sporttherapie");
    return QStringLiteral("physiotherapie");
}
