/*
 * Checks how CSV texts become insurer and tariff lists and how an import replaces the list a
 * practice already has. The parse tests call the static parsers with tables of texts and compare
 * reduced lines and the count of skipped ones, with no backend involved. The import tests run the
 * importer inside an ImportWorld and then read both sides, backend and mirror, which have to
 * agree. An import adds the new rows before it marks the earlier ones as deleted, so the failure
 * tests break the insert and the update separately.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "app/data/billing/gkv/gkv_stammdaten_import_service.h"
#include "tests/app/billing/gkv_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using gkv_test::GkvWorld;

namespace {

// The insurer fields that come from a CSV line. Id, office and deletion flag are left out so that
// a whole list compares in one EXPECT_EQ; the parse test looks at those on its own. The optionals
// stand last, so an expected line can be written as {ik, name} with the rest none.
struct InsurerLine {
    QString ik;
    QString name;
    std::optional<QString> dataAcceptancePointIk;
    std::optional<QString> vknr;
    std::optional<QString> payerGroup;
    // Compares all fields, and none differs from an empty string, so a parser that returned "" for
    // an empty optional cell would fail the comparison.
    bool operator==(const InsurerLine&) const = default;
};

// Keeps the order of the input, so the expected lists also pin the order of the parsed lines.
std::vector<InsurerLine> linesOf(const std::vector<HealthInsurer>& insurers)
{
    std::vector<InsurerLine> lines;
    // The braces fill InsurerLine by position. A new field has to be added here, in the struct and
    // in PrintTo at the same place; two swapped string fields would still compile.
    for (const HealthInsurer& i : insurers)
        lines.push_back({i.ik, i.name, i.dataAcceptancePointIk, i.vknr, i.payerGroup});
    return lines;
}

// GoogleTest finds this through the namespace of the argument and uses it in failure messages;
// without it the struct would be shown as raw bytes. None prints as "-".
void PrintTo(const InsurerLine& line, std::ostream* out)
{
    *out << line.ik.toStdString() << '|' << line.name.toStdString() << '|'
         << line.dataAcceptancePointIk.value_or(u"-"_s).toStdString() << '|' << line.vknr.value_or(u"-"_s).toStdString()
         << '|' << line.payerGroup.value_or(u"-"_s).toStdString();
}

// Here a flag follows the optionals, so an expected line that states the flag has to spell out
// std::nullopt for each optional before it.
struct TariffLine {
    QString positionNumber;
    qint64 priceCents;
    std::optional<QString> description;
    std::optional<QString> insurerIk;
    std::optional<QString> region;
    bool coPaymentApplicable;
    bool operator==(const TariffLine&) const = default;
};

// The flag prints as 1 or 0, since the stream is not set to boolalpha.
void PrintTo(const TariffLine& line, std::ostream* out)
{
    *out << line.positionNumber.toStdString() << '|' << line.priceCents << '|'
         << line.description.value_or(u"-"_s).toStdString() << '|' << line.insurerIk.value_or(u"-"_s).toStdString()
         << '|' << line.region.value_or(u"-"_s).toStdString() << '|' << line.coPaymentApplicable;
}

std::vector<TariffLine> linesOf(const std::vector<GkvTariff>& tariffs)
{
    std::vector<TariffLine> lines;
    for (const GkvTariff& t : tariffs)
        lines.push_back({t.positionNumber, t.priceCents, t.description, t.insurerIk, t.region, t.coPaymentApplicable});
    return lines;
}

// The starting list of the import tests. It ends with a line break, so a test can append a further
// line to it directly.
const QString kInsurers = u"ik;name\n108310400;AOK Bayern\n101575519;TK\n"_s;

} // namespace

TEST(GkvStammdatenParse, Insurers)
{
    struct Case {
        const char* name;
        QString csv;
        std::vector<InsurerLine> want;
        int skipped;
    };
    // A line is counted as skipped when a required value is absent: of "1;", ";B", "3" and "4;D"
    // only the last has both, which gives one insurer and 3 skipped. Blank lines are not counted.
    // A control character also skips the line when it sits in an optional number such as vknr,
    // instead of reading that cell as none. Quotes have no meaning: "1;2" in quotes splits into
    // two cells, and AOK becomes a third one without a column.
    const Case cases[] = {
        {"semicolon header in capitals, blank-padded cells", u"IK;Name\n 108310400 ; AOK Bayern \n"_s,
         {{u"108310400"_s, u"AOK Bayern"_s}}, 0},
        {"comma file with every column, any order",
         u"name,payer_group,ik,vknr,data_acceptance_point_ik\r\nTK,01,101575519,38825,109905003\r\n"_s,
         {{u"101575519"_s, u"TK"_s, u"109905003"_s, u"38825"_s, u"01"_s}}, 0},
        {"empty optional cells are none, unknown columns ignored", u"ik,name,vknr,fax\n1,A,,x\n"_s,
         {{u"1"_s, u"A"_s}}, 0},
        {"a missing or empty required value skips the line", u"ik;name\n1;\n;B\n3\n4;D\n"_s, {{u"4"_s, u"D"_s}}, 3},
        {"blank lines anywhere, CR line ends", u"\r\n  \rik;name\r\r1;A\r   \r2;B\r"_s,
         {{u"1"_s, u"A"_s}, {u"2"_s, u"B"_s}}, 0},
        {"extra cells ignored", u"ik;name\n1;A;x;y\n"_s, {{u"1"_s, u"A"_s}}, 0},
        {"a repeated header name: the later column", u"ik;name;name\n1;A;B\n"_s, {{u"1"_s, u"B"_s}}, 0},
        {"a quoted separator still splits", u"ik;name\n\"1;2\";AOK\n"_s, {{u"\"1"_s, u"2\""_s}}, 0},
        {"a comma splits when the header has no semicolon", u"ik,name\n1,AOK; Bayern\n"_s,
         {{u"1"_s, u"AOK; Bayern"_s}}, 0},
        {"a control character in a number skips the line",
         u"ik;name;vknr;data_acceptance_point_ik\n1083\u00001;A\n2;B;38\u00075\n3;C;;10\u001B9\n4;D\n"_s,
         {{u"4"_s, u"D"_s}}, 3},
        {"a header line alone", u"ik;name\n"_s, {}, 0},
        {"nothing", u"   \n\n"_s, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 42 is an arbitrary office id; the loop below checks that it arrives in the parsed
        // insurers.
        const auto [insurers, skipped] = GkvStammdatenImportService::parseInsurers(c.csv, 42);
        EXPECT_EQ(linesOf(insurers), c.want);
        EXPECT_EQ(skipped, c.skipped);
        for (const HealthInsurer& insurer : insurers) {
            EXPECT_EQ(insurer.officeId, 42);
            EXPECT_FALSE(insurer.id.has_value());
            EXPECT_FALSE(insurer.deleted);
        }
    }
}

TEST(GkvStammdatenParse, Tariffs)
{
    struct Case {
        const char* name;
        QString csv;
        std::vector<TariffLine> want;
        int skipped;
    };
    // Prices are whole cents. With a semicolon header "12,50" is one cell and no integer, so X0502
    // is skipped, as are the empty price of X0503 and the line without a position number: 3
    // skipped, while " 7 " is trimmed to 7. In the control character case X1 to X6 go and "+3"
    // still reads as 3. An empty or absent yes/no cell means yes, but an unknown word such as "x"
    // means no.
    const Case cases[] = {
        {"every column",
         u"position_number;description;price_cents;insurer_ik;region;co_payment_applicable\n"
         u"X0501;KG;2150;108310400;BY;nein\n"_s,
         {{u"X0501"_s, 2150, u"KG"_s, u"108310400"_s, u"BY"_s, false}}, 0},
        {"integer cents; a decimal comma or an empty price skips",
         u"position_number;price_cents\nX0501;1250\nX0502;12,50\nX0503;\nX0504; 7 \n;100\n"_s,
         {{u"X0501"_s, 1250, std::nullopt, std::nullopt, std::nullopt, true},
          {u"X0504"_s, 7, std::nullopt, std::nullopt, std::nullopt, true}},
         3},
        {"a NUL or another control character in a number skips the line; none is cut there",
         u"position_number;price_cents;insurer_ik\nX1;3\u00000.50\nX2;3\u0000\nX3;\u00003\nX\u00004;3\nX5;3;1083\u00000\n"
         u"X6;3\u007F\nX7;+3\nX8;3\n"_s,
         {{u"X7"_s, 3, std::nullopt, std::nullopt, std::nullopt, true},
          {u"X8"_s, 3, std::nullopt, std::nullopt, std::nullopt, true}},
         6},
        {"yes and no", u"position_number,price_cents,co_payment_applicable\n"
                       u"a,1,\nb,1,nein\nc,1,0\nd,1,Ja\ne,1,J\nf,1,TRUE\ng,1,1\nh,1,yes\ni,1,no\nj,1,x\n"_s,
         {{u"a"_s, 1, std::nullopt, std::nullopt, std::nullopt, true},
          {u"b"_s, 1, std::nullopt, std::nullopt, std::nullopt, false},
          {u"c"_s, 1, std::nullopt, std::nullopt, std::nullopt, false},
          {u"d"_s, 1, std::nullopt, std::nullopt, std::nullopt, true},
          {u"e"_s, 1, std::nullopt, std::nullopt, std::nullopt, true},
          {u"f"_s, 1, std::nullopt, std::nullopt, std::nullopt, true},
          {u"g"_s, 1, std::nullopt, std::nullopt, std::nullopt, true},
          {u"h"_s, 1, std::nullopt, std::nullopt, std::nullopt, true},
          {u"i"_s, 1, std::nullopt, std::nullopt, std::nullopt, false},
          {u"j"_s, 1, std::nullopt, std::nullopt, std::nullopt, false}},
         0},
        {"a short line: the missing yes/no cell is yes",
         u"position_number;price_cents;region;co_payment_applicable\nX1;5;NW\n"_s,
         {{u"X1"_s, 5, std::nullopt, std::nullopt, u"NW"_s, true}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [tariffs, skipped] = GkvStammdatenImportService::parseTariffs(c.csv, 42);
        EXPECT_EQ(linesOf(tariffs), c.want);
        EXPECT_EQ(skipped, c.skipped);
        for (const GkvTariff& tariff : tariffs)
            EXPECT_EQ(tariff.officeId, 42);
    }
}

namespace {

// Adds readers for both sides of an import. Names are sorted before they are returned, so the
// tests do not depend on the order in which rows come back.
struct ImportWorld : GkvWorld {
    // Live rows of the practice in the backend, by name.
    QStringList liveInsurerNames()
    {
        QStringList names;
        // There is no filter on the office, so live rows of other practices are listed too. The
        // last step of the replace test relies on this to see that "Fremd" survives.
        for (const Row& row : rowsOf(u"health_insurer"_s)) {
            if (!row["deleted"].get<bool>())
                names << QString::fromStdString(row["name"].get<std::string>());
        }
        names.sort();
        return names;
    }
    // The mirror: live rows by name, and every row.
    QStringList mirroredLiveInsurerNames()
    {
        QStringList names;
        // getAll leaves deleted rows out, which is why the full count below goes through the DAO.
        for (const HealthInsurer& insurer : run(entities.getAll<HealthInsurer>()))
            names << insurer.name;
        names.sort();
        return names;
    }
    // Counts live and deleted rows together; after two imports of two insurers this is 4.
    std::size_t mirroredInsurerRows() { return lumrik::test::firstValue(insurerDao->observeAllIncludingDeleted()).size(); }
};

} // namespace

TEST(GkvStammdatenImport, ReplacesTheLiveListKeepingTheOldRowsAsDeleted)
{
    ImportWorld world;
    // The appended line has a name but no IK, hence two lines imported and one skipped.
    EXPECT_EQ(world.run(world.importer.importInsurers(kInsurers + u";ohne IK\n"_s)), (GkvImportResult{2, 1}));
    EXPECT_EQ(world.liveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"TK"_s}));
    EXPECT_EQ(world.mirroredLiveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"TK"_s}));

    // The same list again: one live set, the first one kept as deleted rows, in the backend and the mirror.
    EXPECT_EQ(world.run(world.importer.importInsurers(kInsurers)), (GkvImportResult{2, 0}));
    EXPECT_EQ(world.liveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"TK"_s}));
    EXPECT_EQ(world.rowsOf(u"health_insurer"_s).size(), 4u);
    EXPECT_EQ(world.mirroredLiveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"TK"_s}));
    EXPECT_EQ(world.mirroredInsurerRows(), 4u);

    // A header line alone changes nothing and sends nothing to the table.
    world.controls.clearRequests();
    // Neither text has a usable line, the second because its only line lacks the IK. The import
    // has to stop before the table is touched: going on to the deletion step would leave the
    // practice with no insurers. The requests are cleared first because the two earlier imports
    // wrote to the same table.
    EXPECT_EQ(world.run(world.importer.importInsurers(u"ik;name\n"_s)), (GkvImportResult{0, 0}));
    EXPECT_EQ(world.run(world.importer.importInsurers(u"ik;name\n;x\n"_s)), (GkvImportResult{0, 1}));
    EXPECT_TRUE(world.requestsTo(u"health_insurer"_s).empty());
    EXPECT_EQ(world.liveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"TK"_s}));

    // Another practice's rows are not touched.
    world.seed(u"health_insurer"_s, Row{{"office_id", world.backend.officeB()}, {"name", "Fremd"}, {"ik", "1"}});
    world.run(world.importer.importInsurers(u"ik;name\n999;Barmer\n"_s));
    // The import has marked AOK Bayern and TK as deleted and added Barmer; the row of the other
    // practice is still live.
    EXPECT_EQ(world.liveInsurerNames(), (QStringList{u"Barmer"_s, u"Fremd"_s}));
}

TEST(GkvStammdatenImport, AFailingAddLeavesTheEarlierListLive)
{
    ImportWorld world;
    world.run(world.importer.importInsurers(kInsurers));
    // Armed after the first import, so the one failure hits the insert of the second import.
    world.controls.failNext(1, BackendError(u"offline"_s),
                            RequestMatch{RequestKind::Table, u"health_insurer"_s, u"insert"_s});

    EXPECT_THROW(world.run(world.importer.importInsurers(u"ik;name\n999;Barmer\n"_s)), BackendError);
    // The insert failed before anything was marked as deleted, so neither side has lost a row.
    EXPECT_EQ(world.liveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"TK"_s}));
    EXPECT_EQ(world.mirroredLiveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"TK"_s}));
}

TEST(GkvStammdatenImport, AFailingSecondStepIsReportedAndTheNextImportLeavesOneList)
{
    ImportWorld world;
    world.run(world.importer.importInsurers(kInsurers));
    // This time the insert goes through and the update that marks the earlier rows as deleted
    // fails.
    world.controls.failNext(1, BackendError(u"offline"_s),
                            RequestMatch{RequestKind::Table, u"health_insurer"_s, u"update"_s});

    EXPECT_THROW(world.run(world.importer.importInsurers(u"ik;name\n999;Barmer\n"_s)), BackendError);
    EXPECT_EQ(world.liveInsurerNames(), (QStringList{u"AOK Bayern"_s, u"Barmer"_s, u"TK"_s})) << "both lists live";

    // The repeated import has to retire all three live rows, including the Barmer row left by the
    // failed attempt; otherwise Barmer would be listed twice.
    EXPECT_EQ(world.run(world.importer.importInsurers(u"ik;name\n999;Barmer\n"_s)), (GkvImportResult{1, 0}));
    EXPECT_EQ(world.liveInsurerNames(), (QStringList{u"Barmer"_s}));
    EXPECT_EQ(world.mirroredLiveInsurerNames(), (QStringList{u"Barmer"_s}));
}

TEST(GkvStammdatenImport, TariffsReplaceThePriceList)
{
    ImportWorld world;
    // The empty insurer cell of X0501 reads as none and "nein" as false, while the empty last cell
    // of X1201 reads as true.
    const QString csv = u"position_number;price_cents;insurer_ik;co_payment_applicable\nX0501;2150;;nein\nX1201;2600;108310400;\n"_s;
    EXPECT_EQ(world.run(world.importer.importTariffs(csv)), (GkvImportResult{2, 0}));
    // The second run must retire the first set: 2 live rows and 4 in all.
    EXPECT_EQ(world.run(world.importer.importTariffs(csv)), (GkvImportResult{2, 0}));

    const std::vector<GkvTariff> live = world.run(world.entities.getAll<GkvTariff>());
    // Not sorted here, so the comparison also expects getAll to return X0501 before X1201.
    EXPECT_EQ(linesOf(live), (std::vector<TariffLine>{{u"X0501"_s, 2150, std::nullopt, std::nullopt, std::nullopt, false},
                                                      {u"X1201"_s, 2600, std::nullopt, u"108310400"_s, std::nullopt, true}}));
    std::size_t liveInBackend = 0;
    for (const Row& row : world.rowsOf(u"gkv_tariff"_s))
        liveInBackend += row["deleted"].get<bool>() ? 0 : 1;
    EXPECT_EQ(liveInBackend, 2u);
    EXPECT_EQ(lumrik::test::firstValue(world.tariffDao->observeAllIncludingDeleted()).size(), 4u);
}
