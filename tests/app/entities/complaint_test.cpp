// Complaints, their drawings as points, the reduced PainArea view and the form's entry value.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/complaint_entry.h"
#include "app/data/entities/complaint_mapper.h"
#include "app/data/entities/pain_area_stroke_mapper.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;
using Points = PainAreaStrokeMapper::Points;

// The update overwrites the two base ids when extra names them, so a case can spoil one value,
// such as patient_id, and leave the rest of the row valid.
Row complaintRow(Row extra)
{
    Row row{{"patient_id", 4711}, {"office_id", 12}};
    row.update(extra);
    return row;
}

// Coordinates are taken as rows rather than doubles, so that a case can also pass a text or null.
Row point(Row x, Row y)
{
    return Row{{"x", std::move(x)}, {"y", std::move(y)}};
}

// Explicit arrays: a braced list of one Row would not reliably become a list.
Row list(std::initializer_list<Row> elements)
{
    // Starting from an array makes list({}) an empty list instead of null, which the empty-stroke
    // cases depend on.
    Row array = Row::array();
    for (const Row& element : elements)
        array.push_back(element);
    return array;
}

// Strokes are plain rows, so a case can mix in elements that are not lists.
Row drawingOf(std::initializer_list<Row> strokes)
{
    return Row{{"strokes", list(strokes)}};
}

// "p" for a point, "|" for a separator: readable failures.
std::string shapeOf(const Points& points)
{
    // Two points, a break and one point give "pp|p". Coordinates are not shown, so tests that care
    // about them compare the points themselves.
    std::string shape;
    for (const auto& p : points)
        shape += p ? "p" : "|";
    return shape;
}

class ComplaintEntity : public ::testing::Test {
protected:
    // Writing a pain area encrypts its drawing, and the test key lets the same test decrypt it
    // again.
    KeyConfigGuard config_{kTestMasterKey};
};

} // namespace

TEST(PainAreaStrokeMapper, ToNormalizedPoints)
{
    struct Case {
        const char* name;
        Row drawing;
        std::string wantShape;
    };
    // A separator stands before each list stroke except the first, even when a stroke is empty:
    // one point, an empty stroke and one point give "p||p", while a single empty stroke gives
    // nothing. Elements that are not lists add neither points nor separators. A point needs both
    // coordinates as numbers; the text "0.5" is not converted, so the case with six elements keeps
    // only (1, 0) and (0.25, 0.75).
    const Case cases[] = {
        {"strokes missing", Row{{"v", 1}}, ""},
        {"strokes not a list", Row{{"strokes", "x"}}, ""},
        {"not a map", Row::array(), ""},
        {"one stroke of three points", drawingOf({list({point(0.1, 0.1), point(0.2, 0.2), point(0.3, 0.3)})}), "ppp"},
        {"two strokes of two points",
         drawingOf({list({point(0.1, 0.1), point(0.2, 0.2)}), list({point(0.5, 0.5), point(0.6, 0.6)})}), "pp|pp"},
        {"empty stroke between two one-point strokes",
         drawingOf({list({point(0.1, 0.1)}), list({}), list({point(0.9, 0.9)})}), "p||p"},
        {"non-list strokes skipped", drawingOf({list({point(0.1, 0.1)}), "x", 5, list({point(0.9, 0.9)})}), "p|p"},
        {"unusable points skipped",
         drawingOf({list({point("0.5", 0.5), Row{{"x", 0.5}}, "p", point(nullptr, 0.2), point(1, 0),
                          point(0.25, 0.75)})}),
         "pp"},
        {"trailing empty strokes", drawingOf({list({point(0.1, 0.1)}), list({}), list({})}), "p||"},
        {"only an empty stroke", drawingOf({list({})}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeOf(PainAreaStrokeMapper::toNormalizedPoints(c.drawing)), c.wantShape);
    }

    // The shapes above only count points, so this checks that the coordinates arrive unchanged and
    // in x, y order.
    const Points points = PainAreaStrokeMapper::toNormalizedPoints(drawingOf({list({point(1, 0), point(0.25, 0.75)})}));
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(*points[0], QPointF(1.0, 0.0)) << "integers count as numbers";
    EXPECT_EQ(*points[1], QPointF(0.25, 0.75));
}

TEST(PainAreaStrokeMapper, DrawingFromPointsIsReadBackAsTheSamePoints)
{
    // Holds a doubled break in the middle and a break at the end, neither of which survives the
    // round trip.
    const Points points = {QPointF(0.1, 0.2), QPointF(0.3, 0.4), std::nullopt, std::nullopt,
                           QPointF(0.5, 0.6), std::nullopt};
    const Row drawing = PainAreaStrokeMapper::drawingFromPoints(points);
    // Comparing the dumped text also pins the key order and the fixed v and strokeWidth entries.
    EXPECT_EQ(drawing.dump(),
              R"({"v":1,"strokeWidth":18,"strokes":[[{"x":0.1,"y":0.2},{"x":0.3,"y":0.4}],[{"x":0.5,"y":0.6}]]})");
    // Six entries come back as four: no empty stroke is written, so the doubled break shrinks to
    // one and the closing break disappears.
    EXPECT_EQ(PainAreaStrokeMapper::toNormalizedPoints(drawing),
              (Points{QPointF(0.1, 0.2), QPointF(0.3, 0.4), std::nullopt, QPointF(0.5, 0.6)}));
    // No points still produce a strokes key holding an empty list, so readers need not handle a
    // missing one.
    EXPECT_EQ(PainAreaStrokeMapper::drawingFromPoints({}).at("strokes"), Row::array());
}

TEST(PainAreaStrokeMapper, PointsAreCutIntoStrokesAtEveryBreak)
{
    const QPointF a(0.1, 0.2);
    const QPointF b(0.3, 0.4);
    const QPointF c(0.5, 0.6);
    struct Case { const char* name; Points points; const char* strokes; };
    // A break only ends a stroke that already has points. For a, break, break, break, b the extra
    // breaks find nothing to close, which leaves two strokes of one point each.
    const Case cases[] = {
        {"points without a break: one stroke", {a, b, c}, R"([[{"x":0.1,"y":0.2},{"x":0.3,"y":0.4},{"x":0.5,"y":0.6}]])"},
        {"consecutive breaks: no empty stroke", {a, std::nullopt, std::nullopt, std::nullopt, b},
         R"([[{"x":0.1,"y":0.2}],[{"x":0.3,"y":0.4}]])"},
        {"a leading break changes nothing", {std::nullopt, a, b}, R"([[{"x":0.1,"y":0.2},{"x":0.3,"y":0.4}]])"},
        {"a closing break changes nothing", {a, b, std::nullopt}, R"([[{"x":0.1,"y":0.2},{"x":0.3,"y":0.4}]])"},
        {"only breaks", {std::nullopt, std::nullopt}, "[]"},
        {"empty", {}, "[]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(PainAreaStrokeMapper::pointsToStrokes(k.points).dump(), k.strokes);
        // The whole drawing must contain exactly the strokes that pointsToStrokes yields, so the
        // two functions cannot drift apart.
        EXPECT_EQ(PainAreaStrokeMapper::drawingFromPoints(k.points).dump(),
                  std::string(R"({"v":1,"strokeWidth":18,"strokes":)") + k.strokes + "}");
    }
    // Written coordinates are numbers with a fraction even when whole.
    EXPECT_TRUE(PainAreaStrokeMapper::pointsToStrokes({QPointF(1, 0)})[0][0]["x"].is_number_float());
}

TEST_F(ComplaintEntity, IdsAreIntegersOrIntegerTexts)
{
    // The text replaces the default 4711 and is parsed as an integer.
    EXPECT_EQ(Complaint::fromJson(complaintRow({{"patient_id", "7"}})).patientId, 7);
    // Both ids are required. "7a" is not wholly a number, 12.0 is a float even though it is whole,
    // and the last row skips the helper because that would fill in the office_id.
    const Row failing[] = {
        complaintRow({{"patient_id", "7a"}}),
        complaintRow({{"patient_id", nullptr}}),
        complaintRow({{"office_id", 12.0}}),
        Row{{"patient_id", 7}},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(Complaint::fromJson(row), RowReadError);
    }
    // The complaint's own id and the pain level are optional: unreadable text leaves them unset
    // instead of throwing.
    const Complaint lenient = Complaint::fromJson(complaintRow({{"id", "x"}, {"pain_level", "hoch"}}));
    EXPECT_EQ(lenient.id, std::nullopt);
    EXPECT_EQ(lenient.painLevel, std::nullopt);
}

TEST_F(ComplaintEntity, FlagsAreTrueForTrueOrOne)
{
    struct Case {
        const char* name;
        Row value;
        bool want;
    };
    // Numbers are compared by value, so 1.0 counts as 1 but 2 does not. Texts are not converted,
    // and null reads as false.
    const Case cases[] = {
        {"true", true, true},       {"one", 1, true},     {"one written 1.0", 1.0, true},
        {"text true", "true", false}, {"text 1", "1", false}, {"two", 2, false},
        {"false", false, false},    {"zero", 0, false},   {"missing", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One value goes into all three flags, so they are held to the same rule.
        const Complaint complaint =
            Complaint::fromJson(complaintRow({{"is_completed", c.value}, {"operated", c.value}, {"deleted", c.value}}));
        EXPECT_EQ(complaint.isCompleted, c.want);
        EXPECT_EQ(complaint.operated, c.want);
        EXPECT_EQ(complaint.deleted, c.want);
    }
}

TEST_F(ComplaintEntity, PainCharacterAndDrawingReadFromListsMapsOrTheirTexts)
{
    struct Case {
        const char* name;
        Row painCharacter;
        QStringList want;
    };
    // List elements become texts, so the number 3 turns into "3". A text is parsed as JSON first
    // and counts only if it holds a list; blank text, a map or a bare number gives an empty list
    // without throwing.
    const Case cases[] = {
        {"list", Row::array({"stechend", 3}), {u"stechend"_s, u"3"_s}},
        {"JSON text", "[\"stechend\",\"dumpf\"]", {u"stechend"_s, u"dumpf"_s}},
        {"blank text", "  ", {}},
        {"empty text", "", {}},
        {"text of a map", "{\"a\":1}", {}},
        {"number", 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complaint::fromJson(complaintRow({{"pain_character", c.painCharacter}})).painCharacter, c.want);
    }

    struct MapCase {
        const char* name;
        Row data;
        Row want;
    };
    // The mirror image of the list rule: a map, or a text that parses to one, is kept. Lists,
    // broken JSON and null become an empty object, so later code still finds a map.
    const MapCase mapCases[] = {
        {"map", Row{{"v", 1}}, Row{{"v", 1}}},
        {"JSON text of a map", "{\"v\":1,\"strokes\":[]}", Row{{"v", 1}, {"strokes", Row::array()}}},
        {"JSON text of a list", "[1]", Row::object()},
        {"not JSON", "{v:1", Row::object()},
        {"list", Row::array({1}), Row::object()},
        {"missing", nullptr, Row::object()},
    };
    for (const MapCase& c : mapCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complaint::fromJson(complaintRow({{"data", c.data}})).data, c.want);
    }
}

TEST_F(ComplaintEntity, UpdatedAtIsWrittenOnlyWhenSet)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    // With both times missing, createdAt takes the clock's time but updatedAt stays unset, and its
    // key is left out of the written row altogether.
    const Complaint without = Complaint::fromJson(complaintRow(Row::object()), clock);
    EXPECT_EQ(without.updatedAt, std::nullopt);
    EXPECT_EQ(without.createdAt, DateTime::now(clock));
    EXPECT_FALSE(without.toJson().contains("updated_at"));

    // A value that is present but unreadable is not the same as a missing one: it becomes the
    // current time and is then written.
    const Complaint unparsable = Complaint::fromJson(complaintRow({{"updated_at", "gestern"}}), clock);
    EXPECT_EQ(unparsable.updatedAt, DateTime::now(clock));
    EXPECT_EQ(unparsable.toJson().at("updated_at"), "2025-06-01T12:00:00.000Z");
}

TEST_F(ComplaintEntity, PainAreaCarriesIdsTimeAndDrawing)
{
    // The keys are listed in the order they are expected in the dumped text further down.
    const Row drawing{
        {"v", 1}, {"strokeWidth", 18}, {"strokes", list({list({point(0.1, 0.2)}), list({point(0.3, 0.4)})})}};
    const Complaint complaint = Complaint::fromJson(complaintRow(
        {{"id", 3101}, {"description", "Rücken"}, {"created_at", "2024-03-01T08:00:00Z"}, {"data", drawing}}));
    const PainArea area = ComplaintMapper::toPainArea(complaint);
    EXPECT_EQ(area.id, 3101);
    EXPECT_EQ(area.patientId, 4711);
    EXPECT_EQ(area.officeId, 12);
    EXPECT_EQ(area.createdAt, complaint.createdAt);
    // Reading the points from the complaint or from its reduced view must give the same result.
    EXPECT_EQ(ComplaintMapper::toNormalizedPoints(complaint), PainAreaStrokeMapper::toNormalizedPoints(area));
    EXPECT_EQ(shapeOf(ComplaintMapper::toNormalizedPoints(complaint)), "p|p");

    const Row written = area.toJson();
    // The drawing is no longer a map once written; it is a text with the marker of an encrypted
    // value in front.
    EXPECT_TRUE(written.at("data").get<std::string>().starts_with("enc1:"));
    const Row plain = decryptEntityJson(u"pain_areas"_s, written);
    // Comparing whole dumps proves that nothing else is carried over: the description "Rücken"
    // must not show up, and the keys must keep this order.
    EXPECT_EQ(plain.dump(), Row({{"id", 3101},
                                 {"patient_id", 4711},
                                 {"office_id", 12},
                                 {"created_at", "2024-03-01T08:00:00.000Z"},
                                 {"data", drawing}})
                                .dump());
}

TEST(ComplaintEntryValue, StartsEmptyAndCopiesKeepOnNull)
{
    const ComplaintEntry entry;
    EXPECT_TRUE(entry.bodyPoints.isEmpty());
    EXPECT_EQ(entry.complaintDuration, u""_s);
    EXPECT_EQ(entry.painLevel, 5);
    EXPECT_TRUE(entry.painCharacter.isEmpty());
    EXPECT_FALSE(entry.operated);

    // Fields not named in the braces stay null, which copyWith takes as "keep the present value".
    const ComplaintEntry edited =
        entry.copyWith({.bodyPoints = Points{QPointF(0.5, 0.5)}, .painCharacter = QStringList{u"dumpf"_s}, .painLevel = 8});
    EXPECT_EQ(edited.bodyPoints.size(), 1);
    EXPECT_EQ(edited.painLevel, 8);
    EXPECT_EQ(edited.painCharacter, QStringList{u"dumpf"_s});
    // Only operated is named, so the pain level 8 and the single point must come from the edited
    // entry, not from the defaults.
    const ComplaintEntry again = edited.copyWith({.operated = true});
    EXPECT_TRUE(again.operated);
    EXPECT_EQ(again.painLevel, 8);
    EXPECT_EQ(again.bodyPoints.size(), 1);
    // copyWith returns a new value; the entry it started from still has its default level.
    EXPECT_EQ(entry.painLevel, 5);
}
