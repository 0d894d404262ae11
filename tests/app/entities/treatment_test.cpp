/*
 * Checks how treatments, rooms, accident insurers and sync states are read from a Row, copied and
 * written back. The treatment tests start from one valid base row and change a single key or two,
 * so a failure points at that key. Reading is strict where a wrong value would matter
 * (RowReadError) and falls back to a default elsewhere; the tests pin which is which.
 */
#include <concepts>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/room.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/sync_state.h"
#include "app/data/entities/treatment.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// These entities offer no equality operator, so the tests compare field by field; adding one to
// any of them breaks the build here.
static_assert(!std::equality_comparable<Treatment>);
static_assert(!std::equality_comparable<Room>);
static_assert(!std::equality_comparable<AccidentInsurer>);

namespace {

// The base row carries without_therapist because fromJson throws without it. Therapy type, prices
// and the initial consultation flag are left out so that tests can add them or see their defaults.
Row treatmentRow()
{
    return Row{{"name", "Krankengymnastik"}, {"duration", 20}, {"office_id", 12}, {"without_therapist", false}};
}

// Takes the row by value, so the caller's row stays as it was and calls can be nested to set
// several keys. An existing key is overwritten, a missing one is added.
Row with(Row row, const char* key, Row value)
{
    row[key] = std::move(value);
    return row;
}

} // namespace

TEST(TreatmentEntity, TherapyTypeIsAlwaysNormalised)
{
    struct Case {
        const char* name;
        Row value;
        QString want;
    };
    // Trimming and lower-casing come before the comparison: "Sporttherapie " becomes
    // "sporttherapie". Null or an unknown word such as "heilpraktiker" ends as "physiotherapie"
    // instead of an error.
    const Case cases[] = {
        {"sport therapy in capitals with a blank", "Sporttherapie ", u"sporttherapie"_s},
        {"physiotherapy", "physiotherapie", u"physiotherapie"_s},
        {"null", nullptr, u"physiotherapie"_s},
        {"empty", "", u"physiotherapie"_s},
        {"other word", "heilpraktiker", u"physiotherapie"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Treatment t = Treatment::fromJson(with(treatmentRow(), "therapy_type", c.value));
        EXPECT_EQ(t.therapyType.value(), c.want);
        // The normalised word is also what gets written, so reading and saving a row replaces an
        // odd stored spelling.
        EXPECT_EQ(t.toJson()["therapy_type"], rowValue(c.want));
    }
    EXPECT_EQ(Treatment::fromJson(with(treatmentRow(), "therapyType", "SPORTTHERAPIE")).therapyType.value(),
              u"sporttherapie"_s)
        << "camelCase fallback";

    // Built by the application.
    const Treatment created{.name = u"Training"_s, .therapyType = u"SPORTTHERAPIE"_s};
    // Normalising does not depend on fromJson: a value set directly in the initialiser goes
    // through it as well.
    EXPECT_EQ(created.therapyType.value(), u"sporttherapie"_s);
    EXPECT_EQ(Treatment{}.therapyType.value(), u"physiotherapie"_s);
}

TEST(TreatmentEntity, PricesAndFlags)
{
    const Treatment camel = Treatment::fromJson(with(with(treatmentRow(), "priceCents", 2950), "bgPriceCents", 3100));
    EXPECT_EQ(camel.priceCents, 2950);
    EXPECT_EQ(camel.bgPriceCents, 3100);
    const Treatment both = Treatment::fromJson(with(with(treatmentRow(), "price_cents", 10), "priceCents", 20));
    EXPECT_EQ(both.priceCents, 10) << "the snake_case key wins";
    // A null price reads as 0, whereas a fractional one below is refused rather than rounded,
    // since prices are whole cents.
    EXPECT_EQ(Treatment::fromJson(with(treatmentRow(), "price_cents", nullptr)).priceCents, 0);
    EXPECT_EQ(Treatment::fromJson(treatmentRow()).initialConsultation, false);

    EXPECT_THROW(Treatment::fromJson(with(treatmentRow(), "price_cents", 29.5)), RowReadError);
    Row noFlag = treatmentRow();
    // A missing flag and a null flag are two separate cases; both must throw instead of counting
    // as false.
    noFlag.erase("without_therapist");
    EXPECT_THROW(Treatment::fromJson(noFlag), RowReadError);
    EXPECT_THROW(Treatment::fromJson(with(treatmentRow(), "without_therapist", nullptr)), RowReadError);
}

TEST(RoomEntity, NameIsRequiredAndRenamable)
{
    EXPECT_THROW(Room::fromJson(Row{{"office_id", 12}}), RowReadError);
    const Room room = Room::fromJson(Row{{"name", "Raum 1"}, {"office_id", 12}});
    EXPECT_EQ(room.deleted, false);
    EXPECT_EQ(room.copyWith({.name = u"Raum 2"_s}).name, u"Raum 2"_s);
    EXPECT_EQ(room.copyWith({}).name, u"Raum 1"_s);
    const Room added{.name = u"Neu"_s, .officeId = 12};
    // The dump compares the exact text, so key order counts too. An entity without an id still
    // writes the key, as null.
    EXPECT_EQ(added.toJson().dump(), R"({"id":null,"name":"Neu","office_id":12,"deleted":false})");
}

TEST(AccidentInsurerEntity, AddressLines)
{
    struct Case {
        const char* name;
        AccidentInsurer insurer;
        QString streetLine;
        QString cityLine;
    };
    // Each line joins its two parts with one blank after trimming them. A part that is blank
    // disappears together with the separator: zip " " and city "Berlin" give "Berlin", not "
    // Berlin".
    const Case cases[] = {
        {"street without number", {.street = u"Hauptstraße"_s}, u"Hauptstraße"_s, QString()},
        {"all parts, trimmed",
         {.street = u" Hauptstraße "_s, .houseNumber = u"5a"_s, .zip = u"10115"_s, .city = u" Berlin"_s},
         u"Hauptstraße 5a"_s, u"10115 Berlin"_s},
        {"blank parts dropped", {.houseNumber = u"5"_s, .zip = u" "_s, .city = u"Berlin"_s}, u"5"_s, u"Berlin"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.insurer.streetLine(), c.streetLine);
        EXPECT_EQ(c.insurer.cityLine(), c.cityLine);
    }
}

TEST(AccidentInsurerEntity, CopyWithKeepsOnNull)
{
    const AccidentInsurer insurer{.id = 2, .officeId = 12, .name = u"BG Bau"_s, .email = u"a@bg.example"_s};
    // Passing nullopt means the same as leaving the field out, so this copyWith cannot be used to
    // empty the address.
    const AccidentInsurer changed = insurer.copyWith({.name = u"BG ETEM"_s, .email = std::nullopt});
    EXPECT_EQ(changed.name, u"BG ETEM"_s);
    EXPECT_EQ(changed.email, u"a@bg.example"_s) << "null keeps the old address";
    EXPECT_EQ(changed.id, 2);
    EXPECT_THROW(AccidentInsurer::fromJson(Row{{"office_id", 12}}), RowReadError);
}

TEST(SyncStateEntity, WritesItsThreeKeysUnchanged)
{
    const SyncState state{.tableName = u"patient"_s, .lastSyncAt = u"2025-03-05T09:00:00.000Z"_s};
    // The sync time is held as text and must come out character for character, including the
    // milliseconds and the Z.
    EXPECT_EQ(state.toJson().dump(), R"({"id":null,"table_name":"patient","last_sync_at":"2025-03-05T09:00:00.000Z"})");
}
