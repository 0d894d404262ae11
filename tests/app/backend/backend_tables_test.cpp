/*
 * Runs the table API end to end: filtered and paged selects, inserts, conditional updates,
 * upserts, deletes, the refusals of each, and the column catalogue behind them. A query is put
 * together by chained calls and ends in list, single, maybeSingle or execute, which decide the
 * shape of the answer. Results are compared with a model computed in plain C++ or with what rowsOf
 * reads afterwards, and refusals by the code errorOf returns. world.a is the account under test in
 * most places, world.service does bulk set-up and reads. The catalogue test needs no world.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "backend/postgres/pg_practice_accounts.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"
#include "tests/support/fixtures.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Holds the three columns the select test asks for, so that the expected pages can be worked out
// here instead of by the backend.
struct Patient {
    qint64 id;
    QString lastName;
    qint64 insurerId;
};

// Keeps the order of the rows, so comparing two id lists checks the sorting as well as the
// selection.
std::vector<qint64> idsOf(const std::vector<Row>& rows)
{
    std::vector<qint64> ids;
    for (const Row& row : rows)
        ids.push_back(row["id"].get<qint64>());
    return ids;
}

class BackendTables : public ConformanceTest {};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendTables);

TEST_P(BackendTables, SelectFiltersOrdersPagesAndCountsOver2500Rows)
{
    // The 50 last names repeat 50 times each and the insurer ids run from 0 to 6; row 57 gets
    // "Name 07" and insurer 1. Padding the number to two digits makes text order and number order
    // agree.
    Row rows = Row::array();
    for (int i = 0; i < 2500; ++i)
        rows.push_back(Row{{"office_id", world.officeA},
                           {"first_name", u"Vorname %1"_s.arg(i).toStdString()},
                           {"last_name", u"Name %1"_s.arg(i % 50, 2, 10, QChar(u'0')).toStdString()},
                           {"insurer_id", i % 7}});
    // The ids are given out by the backend, so the model is filled from the insert's answer and
    // not from the rows sent.
    const std::vector<Row> inserted = world.await(world.service->from(u"patient"_s).insert(rows).list());
    ASSERT_EQ(inserted.size(), 2500u);
    std::vector<Patient> model;
    for (const Row& row : inserted)
        model.push_back(Patient{row["id"].get<qint64>(), QString::fromStdString(row["last_name"].get<std::string>()),
                                row["insurer_id"].get<qint64>()});

    // The same three names stand as JSON in the second case's filter. Change both together, or
    // model and query drift apart.
    const std::vector<QString> someNames{u"Name 01"_s, u"Name 02"_s, u"Name 49"_s};
    // Each case says the same thing twice: build for the backend, keep and before for the model.
    // from and count repeat the page that build sets; range() includes both ends, so range(0, 999)
    // is from 0 with a count of 1000.
    struct Case {
        const char* name;
        std::function<void(TableQuery&)> build;
        std::function<bool(const Patient&)> keep;
        std::function<bool(const Patient&, const Patient&)> before;
        std::size_t from;
        std::size_t count;
    };
    // Every order ends in the id. Fifty rows share a name, and std::sort gives no promise for
    // equal elements, so without that last key the two sides could list them differently. The
    // second case keeps 63 rows, 21 for each name, and so fills only part of its page.
    const Case cases[] = {
        {"practice rows by name, newest first within a name, first page",
         [&](TableQuery& q) { q.eq(u"office_id"_s, world.officeA).order(u"last_name"_s).order(u"id"_s, false).range(0, 999); },
         [](const Patient&) { return true; },
         [](const Patient& x, const Patient& y) { return x.lastName != y.lastName ? x.lastName < y.lastName : x.id > y.id; },
         0, 1000},
        {"insurer above 3 in three names, by insurer descending then id",
         [&](TableQuery& q) {
             q.gt(u"insurer_id"_s, 3).in(u"last_name"_s, Row{"Name 01", "Name 02", "Name 49"}).order(u"insurer_id"_s, false)
                 .order(u"id"_s).range(0, 999);
         },
         [&](const Patient& p) {
             return p.insurerId > 3 && std::find(someNames.begin(), someNames.end(), p.lastName) != someNames.end();
         },
         [](const Patient& x, const Patient& y) { return x.insurerId != y.insurerId ? x.insurerId > y.insurerId : x.id < y.id; },
         0, 1000},
        {"third page holds the last 500 rows",
         [&](TableQuery& q) { q.eq(u"office_id"_s, world.officeA).order(u"id"_s).range(2000, 2999); },
         [](const Patient&) { return true; },
         [](const Patient& x, const Patient& y) { return x.id < y.id; },
         2000, 1000},
        {"limit without range",
         [&](TableQuery& q) { q.eq(u"insurer_id"_s, 0).order(u"id"_s, false).limit(10); },
         [](const Patient& p) { return p.insurerId == 0; },
         [](const Patient& x, const Patient& y) { return x.id > y.id; },
         0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // count() asks for the number of matching rows next to the page itself.
        TableQuery query = world.a.from(u"patient"_s).select(u"id,last_name,insurer_id"_s).count();
        c.build(query);
        const TableResult result = world.await(query.execute());

        std::vector<Patient> kept;
        std::copy_if(model.begin(), model.end(), std::back_inserter(kept), c.keep);
        std::sort(kept.begin(), kept.end(), c.before);
        std::vector<qint64> want;
        // The std::min stops at the end of the model: the third page asks for 2000 to 2999, but
        // 2500 rows make the loop end at 2499, which leaves 500 ids.
        for (std::size_t i = c.from; i < std::min(kept.size(), c.from + c.count); ++i)
            want.push_back(kept[i].id);
        // The count covers all matches, not the page. In the limit case 358 rows have insurer 0
        // (0, 7, up to 2499), while 10 come back.
        EXPECT_EQ(result.count, std::int64_t(kept.size()));
        EXPECT_EQ(idsOf(result.rows), want);
        // Has to be an ASSERT: front() on an empty vector is undefined.
        ASSERT_FALSE(result.rows.empty());
        EXPECT_EQ(result.rows.front().size(), 3u) << "only the selected columns come back";
    }
}

TEST_P(BackendTables, WritesSelectTheirRowsBackAsSingleMaybeSingleOrList)
{
    // Only name and practice are sent; the checks below look at what the backend adds to the row.
    const Row room = world.insert(world.a, u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}});
    EXPECT_TRUE(room["id"].is_number_integer());
    EXPECT_EQ(room["deleted"], false) << "defaults are filled in";
    EXPECT_EQ(room["created_at"], room["updated_at"]);

    // A named query instead of one chain, because its request is looked at after list() has run.
    TableQuery twoRooms = world.a.from(u"room"_s);
    // Each inner list consists of key and value pairs and becomes an object. The outer list holds
    // objects, not pairs, and so becomes an array of two rows.
    twoRooms.insert(Row{{{"name", "Raum 2"}, {"office_id", world.officeA}}, {{"name", "Raum 3"}, {"office_id", world.officeA}}});
    const std::vector<Row> two = world.await(twoRooms.list());
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]["name"], "Raum 3");
    // The written rows went over to the request rather than being copied; the rest of the query stays.
    EXPECT_TRUE(twoRooms.request().body.is_null());
    EXPECT_EQ(twoRooms.request().table, u"room"_s);

    // maybeSingle() gives the one written row, or nullopt when the filter matches none, as with id
    // 99999 below. single() would refuse no rows.
    const std::optional<Row> renamed = world.await(world.a.from(u"room"_s).update(Row{{"name", "Raum 1a"}}).eq(u"id"_s, room["id"]).maybeSingle());
    ASSERT_TRUE(renamed);
    EXPECT_EQ((*renamed)["name"], "Raum 1a");
    EXPECT_EQ(world.await(world.a.from(u"room"_s).update(Row{{"name", "x"}}).eq(u"id"_s, 99999).maybeSingle()),
              std::nullopt);

    const TableResult softDeleted = world.await(world.a.from(u"room"_s)
                                                               .update(Row{{"deleted", true}})
                                                               .in(u"id"_s, Row{two[0]["id"], two[1]["id"]})
                                                               .select(u"id,deleted"_s)
                                                               .count()
                                                               .execute());
    // On a write, count() gives the number of rows written.
    EXPECT_EQ(softDeleted.count, 2);
    ASSERT_EQ(softDeleted.rows.size(), 2u);
    // Compares the whole object, so a column beyond the two selected would fail here.
    EXPECT_EQ(softDeleted.rows[1], (Row{{"id", two[1]["id"]}, {"deleted", true}}));

    // Upsert on the device key and practice: the second call merges into the first row.
    const Row device{{"office_id", world.officeA}, {"user_uuid", world.userA.id.toStdString()},
                     {"device_key", "abcdefghijklmnopqrstuvwxyz012345"}, {"device_name", "Empfang"}};
    // The second argument names the columns that decide whether a row is already there. Device key
    // and practice stay the same in both calls and only the device name differs, so the second has
    // to keep the id and change the name.
    const std::optional<Row> first = world.await(world.a.from(u"office_device"_s).upsert(device, {u"device_key,office_id"_s}).select().maybeSingle());
    Row renamedDevice = device;
    renamedDevice["device_name"] = "Empfang 2";
    const std::optional<Row> second = world.await(world.a.from(u"office_device"_s).upsert(renamedDevice, {u"device_key,office_id"_s}).select().maybeSingle());
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*second)["id"], (*first)["id"]);
    EXPECT_EQ((*second)["device_name"], "Empfang 2");
    EXPECT_EQ(world.rowsOf(u"office_device"_s).size(), 1u);

    // A delete answers with the row as it was last, here with the name from the earlier update.
    const Row deleted = world.await(world.a.from(u"room"_s).deleteRows().eq(u"id"_s, room["id"]).single());
    EXPECT_EQ(deleted["name"], "Raum 1a");
    // Setting the deleted column leaves a row in place: of three rooms only the first is really
    // gone, and the two marked ones still count.
    EXPECT_EQ(world.rowsOf(u"room"_s).size(), 2u);
}

TEST_P(BackendTables, SingleAndMaybeSingleRefuseTheWrongNumberOfRowsAndWriteNothing)
{
    // Two rooms of the same name, so that a filter on the name matches more than one row.
    world.insert(world.a, u"room"_s, Row{{"name", "Raum"}, {"office_id", world.officeA}});
    world.insert(world.a, u"room"_s, Row{{"name", "Raum"}, {"office_id", world.officeA}});

    const auto none = world.errorOf(world.a.from(u"room"_s).select().eq(u"name"_s, "fehlt").single());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code, u"PGRST116"_s);
    EXPECT_EQ(none->details, u"The result contains 0 rows"_s);

    // maybeSingle() allows no row or one. Two matches are refused with the same code that single()
    // gives for none, and the names are read back because the refusal must undo the update too.
    const auto several = world.errorOf(world.a.from(u"room"_s).update(Row{{"name", "Neu"}}).eq(u"name"_s, "Raum").maybeSingle());
    ASSERT_TRUE(several);
    EXPECT_EQ(several->code, u"PGRST116"_s);
    for (const Row& row : world.rowsOf(u"room"_s))
        EXPECT_EQ(row["name"], "Raum") << "the refused update was rolled back";
}

TEST_P(BackendTables, AConditionalUpdateWritesOnlyWhileTheRowIsAsRead)
{
    // Two rooms are needed: one is written to in between, the other keeps the version it was
    // created with.
    const Row room = world.insert(world.a, u"room"_s, Row{{"name", "Raum"}, {"office_id", world.officeA}});
    const Row other = world.insert(world.a, u"room"_s, Row{{"name", "Raum"}, {"office_id", world.officeA}});
    // The updated_at value serves as the row's version. This one goes stale with the next write.
    const Row seen = room["updated_at"];

    const Row first = world.await(
        world.a.from(u"room"_s).update(Row{{"name", "Raum 1"}}).eq(u"id"_s, room["id"]).ifUnchangedSince(seen).single());
    EXPECT_EQ(first["name"], "Raum 1");
    EXPECT_NE(first["updated_at"], seen) << "every write gives the row a new version, within one clock tick too";

    // Holds a function instead of a finished query, so each query is built only when its case
    // runs.
    struct Case {
        const char* name;
        std::function<TableQuery()> build;
    };
    // In the second case the given version is right for the untouched room and wrong for the
    // changed one. One row that does not match refuses the whole update, so the untouched room
    // must keep its name as well.
    const Case stale[] = {
        {"the version read before the other write",
         [&] { return std::move(world.a.from(u"room"_s).update(Row{{"name", "Raum 2"}}).eq(u"id"_s, room["id"]).ifUnchangedSince(seen)); }},
        {"one of two rows changed since",
         [&] {
             return std::move(world.a.from(u"room"_s).update(Row{{"name", "Raum 2"}}).in(u"id"_s, Row{other["id"], room["id"]})
                                  .ifUnchangedSince(other["updated_at"]));
         }},
    };
    for (const Case& c : stale) {
        SCOPED_TRACE(c.name);
        TableQuery query = c.build();
        // list() accepts any number of rows, so the refusal can come only from the version and not
        // from the row count.
        const auto refused = world.errorOf(query.list());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, kRowChangedCode);
        EXPECT_TRUE(isRowChanged(*refused));
        for (const Row& row : world.rowsOf(u"room"_s))
            EXPECT_NE(row["name"], "Raum 2") << "nothing of a refused update is written";
    }

    EXPECT_EQ(world.await(world.a.from(u"room"_s).update(Row{{"name", "x"}}).eq(u"id"_s, 99999).ifUnchangedSince(seen).maybeSingle()),
              std::nullopt)
        << "a missing row is no conflict";
    // Uses the version that the successful write returned. It still holds only because the refused
    // updates in between left the row's updated_at alone.
    const Row again = world.await(world.a.from(u"room"_s)
                                      .update(Row{{"name", "Raum 3"}})
                                      .eq(u"id"_s, room["id"])
                                      .ifUnchangedSince(first["updated_at"])
                                      .single());
    EXPECT_EQ(again["name"], "Raum 3") << "the version read after the other write holds";
}

TEST_P(BackendTables, RefusesBadRequestsWithTheBackendsCodesAndWritesNothing)
{
    // The link row needs a therapist and a treatment that exist; otherwise it would fail for a
    // missing parent and not as a duplicate.
    const Row therapist = world.insert(world.a, u"therapist"_s,
                                       Row{{"first_name", "Tina"}, {"last_name", "T"}, {"color", 1}, {"office_id", world.officeA}});
    const Row treatment = world.insert(world.a, u"treatment"_s,
                                       Row{{"name", "KG"}, {"duration", 20}, {"price_cents", 2500}, {"office_id", world.officeA}});
    const Row link{{"therapist_id", therapist["id"]}, {"treatment_id", treatment["id"]}, {"office_id", world.officeA}};
    // The first insert has to succeed, so that the same link in the cases below is a duplicate.
    world.insert(world.a, u"therapist_treatment"_s, link);

    // The queries are built while the array is filled, but run only in the loop, after the rooms
    // have been counted.
    struct Case {
        const char* name;
        TableQuery query;
        QString code;
        QString details; // checked when not empty
    };
    // The codes depend on what the request does, not only on what is wrong: an unknown column
    // gives PGRST204 when written and 42703 when filtered or selected. Both ends of a range count,
    // so 0 to INT64_MAX means INT64_MAX + 1 rows, one more than a signed 64-bit count can hold.
    const Case cases[] = {
        {"missing parent", world.a.from(u"appointment"_s).insert(Row{{"office_id", world.officeA}, {"patient_id", 4711}}),
         u"23503"_s, u"Key is not present in table \"patient\"."_s},
        {"duplicate link row", world.a.from(u"therapist_treatment"_s).insert(link), u"23505"_s, {}},
        {"unknown column written", world.a.from(u"room"_s).insert(Row{{"name", "R"}, {"office_id", world.officeA}, {"colour", 3}}),
         u"PGRST204"_s, {}},
        {"unknown column filtered", world.a.from(u"room"_s).select().eq(u"colour"_s, 3), u"42703"_s, {}},
        {"unknown column selected", world.a.from(u"room"_s).select(u"id,colour"_s), u"42703"_s, {}},
        {"unknown table", world.a.from(u"rooms"_s).select(), u"42P01"_s, {}},
        {"text where a number belongs", world.a.from(u"room"_s).insert(Row{{"name", "R"}, {"office_id", "eins"}}),
         u"22P02"_s, {}},
        {"unparsable timestamp", world.a.from(u"room"_s).insert(Row{{"name", "R"}, {"office_id", world.officeA}, {"created_at", "gestern"}}),
         u"22007"_s, {}},
        {"update without filter", world.a.from(u"room"_s).update(Row{{"name", "R"}}), u"21000"_s, {}},
        {"upsert on a column set that is no unique key",
         world.a.from(u"room"_s).upsert(Row{{"name", "R"}, {"office_id", world.officeA}}, {u"name"_s}), u"42P10"_s, {}},
        {"inverted range", world.a.from(u"room"_s).select().range(10, 5), u"PGRST103"_s, {}},
        {"a range of more rows than a count holds", world.a.from(u"room"_s).select().range(0, INT64_MAX), u"PGRST103"_s,
         u"The rows 0 to 9223372036854775807 are more than a count can hold"_s},
    };
    const std::size_t roomsBefore = world.rowsOf(u"room"_s).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // execute() sets no rule for the number of rows, so each code comes from the request
        // itself.
        const auto error = world.errorOf(c.query.execute());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code) << error->message().toStdString();
        if (!c.details.isEmpty()) {
            EXPECT_EQ(error->details, c.details);
        }
    }
    // Several cases try to write to room, so an equal count shows that none of them left a row.
    // The one link row is from the set-up.
    EXPECT_EQ(world.rowsOf(u"room"_s).size(), roomsBefore);
    EXPECT_EQ(world.rowsOf(u"therapist_treatment"_s).size(), 1u);
    EXPECT_TRUE(world.rowsOf(u"appointment"_s).empty());
}

TEST_P(BackendTables, DeletingAParentTakesItsChildRowsButNotRowsThatMerelyReferToIt)
{
    // Sets up both kinds of reference: the working hours belong to the therapist and go with it,
    // while the appointment merely names the patient and the therapist.
    const Row therapist = world.insert(world.a, u"therapist"_s,
                                       Row{{"first_name", "Tina"}, {"last_name", "T"}, {"color", 1}, {"office_id", world.officeA}});
    world.insert(world.a, u"therapist_working_hours"_s,
                 Row{{"therapist_id", therapist["id"]}, {"weekday", 0}, {"start_time", "08:00:00"},
                     {"end_time", "12:00:00"}, {"office_id", world.officeA}, {"week_index", 0}});
    const Row patient = world.insert(world.a, u"patient"_s,
                                     Row{{"first_name", "P"}, {"last_name", "Q"}, {"office_id", world.officeA}});
    world.insert(world.a, u"appointment"_s,
                 Row{{"office_id", world.officeA}, {"patient_id", patient["id"]}, {"therapist_id", therapist["id"]},
                     {"start", "2024-03-01T10:00:00.000"}, {"end", "2024-03-01T10:30:00.000"}});

    // The appointment still names this patient, so the delete is refused instead of taking the
    // appointment along.
    const auto refused = world.errorOf(world.a.from(u"patient"_s).deleteRows().eq(u"id"_s, patient["id"]).execute());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"23503"_s);
    // PostgreSQL leaves the key out of the message while row-level security guards the referring table, so
    // that a refusal never shows values of rows the caller may not read.
    EXPECT_EQ(refused->details, world.isPostgres()
                                    ? u"Key is still referenced from table \"appointment\"."_s
                                    : u"Key (id)=(%1) is still referenced from table \"appointment\"."_s.arg(patient["id"].get<qint64>()));

    // The appointment has to go first, since it names the therapist too. After that a single
    // delete of the therapist must also clear the working hours.
    world.await(world.service->from(u"appointment"_s).deleteRows().eq(u"patient_id"_s, patient["id"]).execute());
    world.await(world.a.from(u"therapist"_s).deleteRows().eq(u"id"_s, therapist["id"]).execute());
    EXPECT_TRUE(world.rowsOf(u"therapist_working_hours"_s).empty());
}

// Reads the catalogue directly and needs no running backend.
TEST(LocalBackendCatalogue, EverySynchronisedTableCarriesTheColumnsTheSyncReads)
{
    const BackendCatalogue& catalogue = *BackendCatalogue::standard();
    // Counts the audited tables. The loop skips the others silently, so a table that lost its
    // audited mark would go unnoticed without the total checked below.
    int synchronised = 0;
    for (const TableDef& table : catalogue.tables()) {
        if (!table.audited)
            continue;
        SCOPED_TRACE(table.name.toStdString());
        ++synchronised;
        // The position matters here, not just the presence: id has to be the first column.
        EXPECT_EQ(table.columns.front().name, u"id"_s);
        EXPECT_TRUE(table.hasColumn(u"created_at"_s));
        EXPECT_TRUE(table.hasColumn(u"updated_at"_s)) << "incremental loads and the echo filter read it";
        // The office row is the practice itself, so its own id takes the place of an office_id.
        if (table.name != u"office") {
            EXPECT_TRUE(table.hasColumn(u"office_id"_s));
        }
    }
    // A fixed number on purpose of the check: adding or dropping an audited table means changing
    // it here.
    EXPECT_EQ(synchronised, 37);
    // The practice row: 64 entity columns, `federal_state`, 15 backend-only settings, `deleted`, `updated_at`.
    EXPECT_EQ(catalogue.table(u"office"_s)->columns.size(), 82u);
    EXPECT_EQ(catalogue.table(u"patient"_s)->columns.size(), 40u + 2u); // + `email_hash`, `updated_at`
    // These tables are checked for presence only; nothing is said about their columns.
    for (const char* name : {"office_device", "audit_log", "app_version", "tracking_event", "feedback", "default_treatment",
                             "plz_geocache", "ai_field_input", "bank_sync_state",
                             "bank_api_dummy_response", "mail_job_run"}) {
        EXPECT_TRUE(catalogue.table(QString::fromLatin1(name))) << name;
    }
}

TEST_P(BackendTables, StoresEveryEntityRowAndReadsItBackAsWritten)
{
    // The entity fixtures hold every key an entity reads and writes, with values of the types it writes.
    const struct {
        // Fixture and table are listed separately because the names do not follow one rule:
        // complaint is stored in pain_areas, room in room, waitlist_entry in waitlist_entries.
        const char* fixture;
        const char* table;
    } entities[] = {
        {"accident_insurer", "accident_insurer"},
        {"anamnesis_form", "anamnesis_form"},
        {"appointment", "appointment"},
        {"appointment_heilpraktiker_item", "appointment_heilpraktiker_item"},
        {"appointment_treatment", "appointment_treatment"},
        {"bank_transaction", "bank_transaction"},
        {"calendar_day_note", "calendar_day_note"},
        {"complaint", "pain_areas"},
        {"email_template", "email_templates"},
        {"gkv_billing_run", "gkv_billing_run"},
        {"gkv_tariff", "gkv_tariff"},
        {"health_insurer", "health_insurer"},
        {"heilpraktiker_service_block", "heilpraktiker_service_block"},
        {"heilpraktiker_service_block_item", "heilpraktiker_service_block_item"},
        {"invoice", "invoice"},
        {"invoice_item", "invoice_item"},
        {"letter_dispatch", "letter_dispatch"},
        {"office", "office"},
        {"office_device", "office_device"},
        {"office_document", "office_document"},
        {"office_invitation", "office_invitation"},
        {"patient", "patient"},
        {"patient_image", "patient_images"},
        {"patient_referral", "patient_referral"},
        {"patient_signature", "patient_signature"},
        {"prescription", "prescription"},
        {"prescription_treatment", "prescription_treatment"},
        {"room", "room"},
        {"sent_email", "sent_email"},
        {"therapist", "therapist"},
        {"therapist_absence", "therapist_absence"},
        {"therapist_meeting", "therapist_meetings"},
        {"therapist_shift", "therapist_shifts"},
        {"therapist_treatment", "therapist_treatment"},
        {"therapist_working_hour", "therapist_working_hours"},
        {"treatment", "treatment"},
        {"user_profile", "user_profile"},
        {"waitlist_entry", "waitlist_entries"},
    };
    const BackendCatalogue& catalogue = *BackendCatalogue::standard();
    for (const auto& entity : entities) {
        SCOPED_TRACE(entity.fixture);
        const TableDef* table = catalogue.table(QString::fromLatin1(entity.table));
        ASSERT_TRUE(table);
        Row row = lumrik::test::readFixtureRow(u"entities/%1.json"_s.arg(QString::fromLatin1(entity.fixture)));
        // Without an id the backend gives out the next one, which the read below relies on to find
        // the row.
        row.erase("id");
        // References point at nothing here, except the practice.
        for (const ForeignKey& key : table->foreignKeys) {
            // Only keys the fixture has are replaced, so no column is added to the insert.
            // office_id becomes the world's practice, and every other reference becomes null,
            // because its target row does not exist here.
            if (row.contains(key.column.toStdString()))
                row[key.column.toStdString()] = key.column == u"office_id" ? Row(world.officeA) : Row();
        }
        // errorOf instead of await, so that a failing insert is reported with its code and message
        // under the fixture's name.
        const auto stored = world.errorOf(world.service->from(table->name).insert(row).single());
        ASSERT_FALSE(stored) << stored->code.toStdString() << " " << stored->message().toStdString();
        // Reads the row again instead of trusting the insert's answer. Some tables, such as
        // office, already hold rows, so the highest id picks the one just written.
        const Row back = world.await(world.service->from(table->name).select().order(u"id"_s, false).limit(1).single());
        // Goes over the keys that were written, so columns the backend fills in by itself are not
        // compared.
        for (const auto& [key, value] : row.items()) {
            if (key == "created_at" || key == "updated_at")
                continue; // instants come back in the backend's own text form
            // A column missing from the answer reads as null here, so it passes only where the
            // fixture's value is null too.
            EXPECT_EQ(back.value(key, Row()), value) << key;
        }
    }
}

TEST_P(BackendTables, ANewPracticeReadsItsPrescriptionScansOnTheDeviceUnlessItsRowSaysOtherwise)
{
    // The fallback "missing" keeps two cases apart: value() returns it only when the column is
    // absent from the answer, while a stored null comes back as null.
    auto scanEngineOf = [&](const Row& officeId) {
        return world.await(world.service->from(u"office"_s).select(u"scan_engine"_s).eq(u"id"_s, officeId).single())
            .value("scan_engine", Row("missing"));
    };
    EXPECT_EQ(scanEngineOf(Row(world.officeA)), Row("ocr")) << "the world's practices are plain inserts";

    // A default, not a rule: what the insert names is kept, a null too.
    const struct {
        const char* name;
        // The row as sent, next to the value expected in scan_engine. The null case matters
        // because a default that also replaced nulls would pass the other two.
        Row row;
        Row scanEngine;
    } inserts[] = {
        {"left out", Row{{"name", "Praxis C"}}, Row("ocr")},
        {"ai", Row{{"name", "Praxis D"}, {"scan_engine", "ai"}}, Row("ai")},
        {"null", Row{{"name", "Praxis E"}, {"scan_engine", nullptr}}, Row(nullptr)},
    };
    for (const auto& c : inserts) {
        SCOPED_TRACE(c.name);
        // The value is checked twice, in the insert's answer and by a separate read, as the two
        // could differ.
        const Row office = world.insert(*world.service, u"office"_s, c.row);
        EXPECT_EQ(office.value("scan_engine", Row("missing")), c.scanEngine) << "as the insert answers";
        EXPECT_EQ(scanEngineOf(office["id"]), c.scanEngine) << "as stored";
    }
    // Changing it later is an ordinary update.
    world.await(world.a.from(u"office"_s).update(Row{{"scan_engine", "ai"}}).eq(u"id"_s, world.officeA).execute());
    EXPECT_EQ(scanEngineOf(Row(world.officeA)), Row("ai"));

    // The practice the backend itself makes: for a newcomer's registration on the embedded backend, by the
    // server's set-up command on PostgreSQL.
    Row made;
    // Both branches end with the id of the new practice in made, so the check at the end is
    // shared. The set-up command gets the owner's address for this world's database and returns
    // the id itself.
    if (world.isPostgres()) {
        const CreatedPractice created = world.await(createPracticeWithAdmin(
            lumrik::test::PostgresTestServer::instance().ownerAddress(world.database()), u"Praxis am See"_s,
            u"chefin@praxis-am-see.de"_s, u"Sicher-Neu-123"_s));
        made = Row(created.officeId);
    } else {
        // A new client has no session, so this is a first registration. The practice id is taken
        // from the session's app metadata and stays null if it is not there.
        const SignUpAnswer answer = world.await(world.newClient()->signUp(u"neu@praxis.de"_s, u"Sicher-Neu-123"_s, QString()));
        ASSERT_TRUE(answer.session);
        made = answer.session->user.appMetadata.value("office_id", Row());
    }
    // Stops on a null id, which would otherwise go into the office lookup below as its filter.
    ASSERT_TRUE(made.is_number_integer());
    EXPECT_EQ(scanEngineOf(made), Row("ocr"));
}
