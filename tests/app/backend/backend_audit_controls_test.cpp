/*
 * Checks which entries writes and PIN reveals leave in the audit log, and how the embedded
 * backend's test controls behave. The BackendAudit cases run against each conformance backend and
 * branch on isPostgres where the practice server labels the actor from the session instead of from
 * the headers. The LocalBackend cases use the embedded backend alone, because they need its
 * request log, injected failures and delayed answers. A typical case sets the actor headers on
 * world.a, writes through it, and then reads audit_log back through world.service. Headers must be
 * set before the request they are meant to mark.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "platform/async/timeout_error.h"
#include "platform/values/utf8_text.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace backend_test;

namespace {

class BackendAudit : public ConformanceTest {
protected:
    // Reads through the service client and sorts by id, so entries come in the order they were
    // recorded. The checks by index, front() and back() rely on that order.
    std::vector<Row> auditOf(const char* table)
    {
        return world.await(world.service->from(u"audit_log"_s).select().eq(u"table_name"_s, table).order(u"id"_s).list());
    }
};

// The embedded backend's request log shows the headers each request was sent with.
class LocalBackendAudit : public ::testing::Test {
protected:
    std::vector<Row> auditOf(const char* table)
    {
        return world.await(world.service->from(u"audit_log"_s).select().eq(u"table_name"_s, table).order(u"id"_s).list());
    }

    // GoogleTest builds a new fixture for each test, so rows, headers and logged requests start
    // afresh and the positions checked in the log do not depend on other tests.
    BackendWorld world;
};

class LocalBackendControlsTest : public ::testing::Test {
protected:
    // Owned by the fixture, so queued failures, time-outs and answer delays end with the test that
    // set them.
    BackendWorld world;
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendAudit);

TEST_P(BackendAudit, WritesAreRecordedWithTheActorHeadersAndTheChangedColumns)
{
    // The practice server keeps a claimed name only when it is one of the practice's therapists.
    world.insert(*world.service, u"therapist"_s, Row{{"first_name", "Jürgen"}, {"last_name", "Müller"}, {"office_id", world.officeA}});
    // The name travels as Base64 of its UTF-8 bytes, which keeps the header value plain ASCII
    // despite the umlauts.
    world.a.setHeaders({{u"x-actor-name-b64"_s, QString::fromLatin1(u"Jürgen Müller"_s.toUtf8().toBase64())},
                        {u"x-actor-role"_s, u"therapist"_s},
                        {u"x-actor-source"_s, u"questionnaire"_s}});
    const Row patient = world.insert(world.a, u"patient"_s, Row{{"first_name", "P"}, {"last_name", "Q"}, {"office_id", world.officeA}});
    // Headers are replaced as a whole: the source marker is gone for the next request.
    world.a.setHeaders({{u"x-actor-name-b64"_s, QString::fromLatin1(u"Jürgen Müller"_s.toUtf8().toBase64())},
                        {u"x-actor-role"_s, u"therapist"_s}});
    // Sends first_name with the value it already has. Only last_name goes from Q to R, so the
    // entry's changes must list that column alone.
    world.await(world.a.from(u"patient"_s).update(Row{{"last_name", "R"}, {"first_name", "P"}}).eq(u"id"_s, patient["id"]).execute());
    // Repeats the stored value R. Three writes have now been made, but only the insert and the
    // first update may appear in the log.
    world.await(world.a.from(u"patient"_s).update(Row{{"last_name", "R"}}).eq(u"id"_s, patient["id"]).execute());

    const std::vector<Row> entries = auditOf("patient");
    ASSERT_EQ(entries.size(), 2u) << "an update that changes nothing is not recorded";
    EXPECT_EQ(entries[0]["operation"], "insert");
    EXPECT_EQ(entries[0]["source"], "questionnaire");
    EXPECT_EQ(entries[0]["changes"]["last_name"], (Row{{"new", "Q"}}));
    const Row& update = entries[1];
    EXPECT_EQ(update["operation"], "update");
    EXPECT_EQ(update["record_id"], patient["id"]);
    EXPECT_EQ(update["office_id"], world.officeA);
    EXPECT_EQ(update["actor_name"], "Jürgen Müller");
    EXPECT_EQ(update["actor_role"], "therapist");
    EXPECT_TRUE(update["source"].is_null());
    EXPECT_EQ(update["changes"], (Row{{"last_name", {{"old", "Q"}, {"new", "R"}}}}));

    // Neither the blank nor the exclamation mark belongs to the Base64 alphabet, so this name
    // cannot be decoded. The role header is dropped too, since the map is replaced as a whole.
    world.a.setHeaders({{u"x-actor-name-b64"_s, u"kein base64!"_s}});
    world.await(world.a.from(u"patient"_s).deleteRows().eq(u"id"_s, patient["id"]).execute());
    const Row removal = auditOf("patient").back();
    EXPECT_EQ(removal["operation"], "delete");
    if (world.isPostgres())
        EXPECT_EQ(removal["actor_name"], world.userA.email.toStdString()) << "the server names the session's account instead";
    else
        EXPECT_TRUE(removal["actor_name"].is_null()) << "an undecodable name is not guessed";
    EXPECT_EQ(removal["changes"]["last_name"], (Row{{"old", "R"}}));
}

TEST_P(BackendAudit, TheAccountOfAnEntryIsTheSessionsWhateverActorTheClientNames)
{
    // A names B as the actor: the labels say so, the account does not.
    world.a.setHeaders({{u"x-actor-name-b64"_s, QString::fromLatin1(QByteArray("Bernd").toBase64())},
                        {u"x-actor-role"_s, u"admin"_s},
                        {u"x-actor-source"_s, u"backend"_s}});
    world.insert(world.a, u"patient"_s, Row{{"first_name", "P"}, {"last_name", "Q"}, {"office_id", world.officeA}});
    // Written by the service client, which has no user session; this is the counterpart to the
    // patient row, whose entry must carry user A's id.
    world.insert(*world.service, u"room"_s, Row{{"name", "Raum"}, {"office_id", world.officeA}});

    const Row forged = auditOf("patient").front();
    EXPECT_EQ(forged["actor_id"], world.userA.id.toStdString());
    if (world.isPostgres()) {
        // Any device can speak to the practice server directly: the labels are the session's account too.
        EXPECT_EQ(forged["actor_name"], world.userA.email.toStdString());
        EXPECT_EQ(forged["actor_role"], "admin");
        EXPECT_TRUE(forged["source"].is_null());
    } else {
        // The embedded backend's only client is the program in its own process.
        EXPECT_EQ(forged["actor_name"], "Bernd");
        EXPECT_EQ(forged["actor_role"], "admin");
        EXPECT_EQ(forged["source"], "backend");
    }
    EXPECT_TRUE(auditOf("room").front()["actor_id"].is_null()) << "the backend itself has no account";
}

TEST_P(BackendAudit, EachEntryNamesItsRecordByNameElseByNumber)
{
    // Max is inserted, renamed and deleted, which gives three patient entries: "Max Muster", then
    // "Moritz Muster" twice, because the deletion takes the name from the last state of the row.
    const Row max = world.insert(world.a, u"patient"_s, Row{{"first_name", "Max"}, {"last_name", "Muster"}, {"office_id", world.officeA}});
    world.await(world.a.from(u"patient"_s).update(Row{{"first_name", "Moritz"}}).eq(u"id"_s, max["id"]).execute());
    world.await(world.a.from(u"patient"_s).deleteRows().eq(u"id"_s, max["id"]).execute());
    // With an empty first name the label must be the last name alone, without a leading blank.
    world.insert(world.a, u"patient"_s, Row{{"last_name", "Nurnachname"}, {"first_name", ""}, {"office_id", world.officeA}});
    world.insert(world.a, u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}});
    world.insert(world.a, u"invoice"_s, Row{{"public_invoice_number", "2025-0007"}, {"status", "draft"}, {"office_id", world.officeA}});
    // Has an e-mail but no name or number column, and the e-mail must not be used in their place:
    // the label stays null.
    world.insert(*world.service, u"office_invitation"_s, Row{{"email", "neu@praxis-a.de"}, {"office_id", world.officeA}});

    const auto labels = [&](const char* table) {
        std::vector<Row> found;
        for (const Row& entry : auditOf(table))
            found.push_back(entry["subject_label"]);
        return found;
    };
    EXPECT_EQ(labels("patient"), (std::vector<Row>{"Max Muster", "Moritz Muster", "Moritz Muster", "Nurnachname"}))
        << "an update names the record as it is now, a deletion as it was";
    EXPECT_EQ(labels("room"), std::vector<Row>{"Raum 1"});
    EXPECT_EQ(labels("invoice"), std::vector<Row>{"2025-0007"});
    EXPECT_EQ(labels("office_invitation"), std::vector<Row>{nullptr}) << "no name of any kind";
}

TEST_P(BackendAudit, ShowingAPinIsRecordedAsARevealOfItsRow)
{
    const Row tina = world.insert(*world.service, u"therapist"_s,
                                  Row{{"first_name", "Tina"}, {"last_name", "Berg"}, {"color", 1}, {"office_id", world.officeA}});
    const Row bea = world.insert(*world.service, u"therapist"_s,
                                 Row{{"first_name", "Bea"}, {"last_name", "Ohnepin"}, {"color", 2}, {"office_id", world.officeA}});
    // A refusal comes back as a status in the response, so the 404 below can be compared directly
    // without going through errorOf.
    const auto unlockPin = [&](Row body) { return world.await(world.a.invoke(u"unlock_pin"_s, std::move(body))); };
    // Searches the whole log by operation instead of one table, so a reveal recorded under an
    // unexpected table would be counted too.
    const auto reveals = [&] {
        std::vector<Row> found;
        for (const Row& entry : world.rowsOf(u"audit_log"_s)) {
            if (entry["operation"] == "reveal")
                found.push_back(entry);
        }
        return found;
    };
    world.a.setHeaders({{u"x-actor-name-b64"_s, QString::fromLatin1(u"Anna Admin"_s.toUtf8().toBase64())}, {u"x-actor-role"_s, u"admin"_s}});
    // Has to come before the reveals: only Tina gets a stored PIN, which is why the same request
    // for Bea answers 404.
    ASSERT_EQ(unlockPin(Row{{"action", "store"}, {"kind", "therapist"}, {"id", tina["id"]}, {"pin", "4821"}}).status, 200);
    EXPECT_TRUE(reveals().empty()) << "storing shows nothing";
    EXPECT_EQ(unlockPin(Row{{"action", "reveal"}, {"kind", "therapist"}, {"id", bea["id"]}}).status, 404);
    EXPECT_TRUE(reveals().empty()) << "no copy, nothing shown";

    ASSERT_EQ(unlockPin(Row{{"action", "reveal"}, {"kind", "therapist"}, {"id", tina["id"]}}).status, 200);
    ASSERT_EQ(unlockPin(Row{{"action", "reveal"}, {"kind", "therapist"}, {"id", tina["id"]}}).status, 200);
    const std::vector<Row> shown = reveals();
    ASSERT_EQ(shown.size(), 2u) << "every reveal leaves its row";
    const Row& entry = shown.front();
    EXPECT_EQ(entry["table_name"], "therapist");
    EXPECT_EQ(entry["record_id"], tina["id"]);
    EXPECT_EQ(entry["office_id"], world.officeA);
    EXPECT_EQ(entry["subject_label"], "Tina Berg");
    EXPECT_EQ(entry["actor_id"], world.userA.id.toStdString());
    EXPECT_EQ(entry["actor_name"], world.isPostgres() ? world.userA.email.toStdString() : std::string("Anna Admin"));
    EXPECT_EQ(entry["actor_role"], "admin");
    // A reveal changes no column, so the entry holds an empty object and not the value that was
    // shown.
    EXPECT_EQ(entry["changes"], Row::object());
    // As a value of its own, text or number: the digits alone can occur by chance inside an id or a time.
    const std::string dumped = entry.dump();
    // Each pattern includes the JSON delimiters around a complete value. A run of digits such as
    // 0.482137 inside a time therefore does not match, while "4821" as a text or 4821 as an array
    // element does.
    for (const char* recorded : {"\"4821\"", ":4821,", ":4821}", "[4821,", "[4821]", ",4821,", ",4821]"})
        EXPECT_EQ(dumped.find(recorded), std::string::npos) << "the PIN itself is never recorded: " << dumped;
}

TEST_P(BackendAudit, ExtraHeadersOfAViewMarkOnlyTheViewsOwnWrites)
{
    world.a.setHeaders({{u"x-actor-name-b64"_s, QString::fromLatin1(QByteArray("Anna").toBase64())}, {u"x-actor-role"_s, u"admin"_s}});
    // The view spells the header X-Actor-Source, unlike the lower-case form used elsewhere, and
    // the source must still be recorded. On both backends "questionnaire" is kept, whereas the
    // practice server drops the source "backend" in the test above.
    std::unique_ptr<BackendClient> questionnaire = world.a.withHeaders({{u"X-Actor-Source"_s, u"questionnaire"_s}});
    // The action's write and another part's write, started at the same time.
    QCoro::Task<Row> fromAction = questionnaire->from(u"patient"_s)
                                      .insert(Row{{"first_name", "Aus"}, {"last_name", "Fragebogen"}, {"office_id", world.officeA}})
                                      .single();
    // Started before the first task is awaited. If the view put its header into the shared map for
    // the length of its own request, this write could pick it up and the room entry would name a
    // source.
    QCoro::Task<Row> elsewhere = world.a.from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).single();
    world.await(std::move(fromAction));
    world.await(std::move(elsewhere));

    EXPECT_EQ(auditOf("patient").front()["source"], "questionnaire");
    EXPECT_EQ(auditOf("patient").front()["actor_name"], world.isPostgres() ? world.userA.email.toStdString() : std::string("Anna"));
    EXPECT_TRUE(auditOf("room").front()["source"].is_null());
    EXPECT_EQ(world.a.headers().size(), 2) << "the shared map never holds the view's header";
    EXPECT_EQ(questionnaire->currentSession()->accessToken, world.a.currentSession()->accessToken) << "one session";
}

// Texts that need escapes in JSON or are not plain UTF-8 come back, are stored and are audited as the
// program reads them into a QString (utf8Text): the fast paths for plain texts must not show.
TEST_F(LocalBackendAudit, AwkwardTextsAreAnsweredStoredAndAuditedAlike)
{
    // Mixes JSON escapes, control characters, multi-byte characters and byte sequences that are
    // not valid UTF-8. The last text needs its length of 8, because building it from the literal
    // alone would stop at the zero byte after "mit".
    const std::string texts[] = {"Sa\"ra \\ M.",         "Zeile 1\nZeile 2\t\x01 \x7f", "J\xc3\xbcrgen M\xc3\xbcller",
                                 "Praxis \xf0\x9f\x99\x82", "\xef\xbb\xbfMit BOM",         "kaputt \xc3\x28 \xff",
                                 "\xed\xa0\x80 Surrogat",  "\xc0\xaf zu lang",             std::string("mit\0Null", 8)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        // A leading U+FEFF is part of a stored text, not a byte-order mark.
        const std::string expected = utf8Text(text).toStdString();
        const Row answered = world.insert(world.a, u"patient"_s,
                                          Row{{"first_name", text}, {"last_name", "Q"}, {"office_id", world.officeA}});
        EXPECT_EQ(answered["first_name"], expected);
        const Row stored = world.await(world.a.from(u"patient"_s).select().eq(u"id"_s, answered["id"]).single());
        EXPECT_EQ(stored, answered);
        world.await(world.a.from(u"patient"_s).update(Row{{"last_name", text}}).eq(u"id"_s, answered["id"]).execute());

        const std::vector<Row> audit = auditOf("patient");
        // Each pass adds an insert and then an update, and the entries of earlier texts stay in
        // the log. The last two entries are therefore the ones of this text: after the third text
        // there are six, and indexes 4 and 5 are checked.
        ASSERT_GE(audit.size(), 2u);
        EXPECT_EQ(audit[audit.size() - 2]["changes"]["first_name"], (Row{{"new", expected}}));
        EXPECT_EQ(audit.back()["changes"]["last_name"], (Row{{"old", "Q"}, {"new", expected}}));
    }
}

TEST_F(LocalBackendAudit, ExtraHeadersOfAViewGoOnlyOnTheViewsOwnRequests)
{
    world.a.setHeaders({{u"x-actor-name-b64"_s, QString::fromLatin1(QByteArray("Anna").toBase64())}, {u"x-actor-role"_s, u"admin"_s}});
    std::unique_ptr<BackendClient> questionnaire = world.a.withHeaders({{u"X-Actor-Source"_s, u"questionnaire"_s}});
    // Drops what was logged so far, so that the patient write, the room write and the function
    // call are entries 0, 1 and 2.
    world.a.controls().clearRequests();

    // The action's write and another part's write, started at the same time.
    world.a.controls().setAnswerDelay(std::chrono::milliseconds(100));
    QCoro::Task<Row> fromAction = questionnaire->from(u"patient"_s)
                                      .insert(Row{{"first_name", "Aus"}, {"last_name", "Fragebogen"}, {"office_id", world.officeA}})
                                      .single();
    QCoro::Task<Row> elsewhere = world.a.from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).single();
    world.await(std::move(fromAction));
    world.await(std::move(elsewhere));
    world.a.controls().setAnswerDelay(std::chrono::milliseconds(0));
    // A later change of the shared map reaches the view too; the view's own header stays.
    world.a.setHeaders({{u"x-actor-role"_s, u"receptionist"_s}});
    // Sent through the view after the shared map has changed. It must carry the new role and the
    // view's source but no actor name, as the replaced map no longer has one.
    world.await(questionnaire->rpc(u"replace_child_rows"_s, Row{{"p_table", "therapist_shifts"}, {"p_parent_column", "therapist_id"},
                                                                          {"p_parent_id", 1}, {"p_rows", Row::array()}}));

    // Copied by value before auditOf sends its own queries, so nothing requested afterwards can
    // alter the entries being checked.
    const std::deque<LoggedRequest> log = world.a.controls().requests();
    EXPECT_EQ(auditOf("patient").front()["source"], "questionnaire");
    EXPECT_EQ(auditOf("patient").front()["actor_name"], "Anna");
    EXPECT_TRUE(auditOf("room").front()["source"].is_null());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].headers, (BackendHeaders{{u"x-actor-name-b64"_s, u"QW5uYQ=="_s}, {u"x-actor-role"_s, u"admin"_s},
                                              {u"X-Actor-Source"_s, u"questionnaire"_s}}));
    EXPECT_FALSE(log[1].headers.contains(u"X-Actor-Source"_s));
    EXPECT_EQ(log[2].headers, (BackendHeaders{{u"x-actor-role"_s, u"receptionist"_s}, {u"X-Actor-Source"_s, u"questionnaire"_s}}));
    EXPECT_EQ(world.a.headers().size(), 1) << "the shared map never holds the view's header";
    EXPECT_EQ(questionnaire->currentSession()->accessToken, world.a.currentSession()->accessToken) << "one session";
}

TEST_F(LocalBackendControlsTest, FailuresTimeOutsAndDelaysHitTheNextMatchingRequests)
{
    LocalBackendControls& controls = world.a.controls();
    // The count of 2 is used up by matching requests only. The patient select passes without
    // consuming one, the next two room selects fail, and the third succeeds.
    controls.failNext(2, BackendError(u"kaputt"_s, u"500"_s), RequestMatch{RequestKind::Table, u"room"_s});
    auto select = [&] { return world.a.from(u"room"_s).select().execute(); };
    EXPECT_EQ(world.errorOf(world.a.from(u"patient"_s).select().execute()), std::nullopt) << "other tables pass";
    EXPECT_EQ(world.errorOf(select())->code, u"500"_s);
    EXPECT_EQ(world.errorOf(select())->code, u"500"_s);
    EXPECT_EQ(world.errorOf(select()), std::nullopt);

    // Only one operation on the table: the selects before it pass.
    controls.failNext(1, BackendError(u"voll"_s, u"53100"_s), RequestMatch{RequestKind::Table, u"room"_s, u"insert"_s});
    EXPECT_EQ(world.errorOf(select()), std::nullopt);
    EXPECT_EQ(world.errorOf(world.a.from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).execute())->code,
              u"53100"_s);
    EXPECT_EQ(world.errorOf(select()), std::nullopt);

    // Without a RequestMatch this applies to whatever request comes next. The test clock then
    // moves 89 s and 1 s, so the task must stay pending until exactly 90 s and only then end with
    // TimeoutError.
    controls.timeOutNext(1, 90s);
    QCoro::Task<TableResult> hanging = select();
    world.scheduler.advance(89s);
    EXPECT_FALSE(hanging.isReady());
    world.scheduler.advance(1s);
    ASSERT_TRUE(hanging.isReady());
    EXPECT_THROW(world.await(std::move(hanging)), TimeoutError);

    controls.setAnswerDelay(250ms);
    // The task starts running when it is created, so the insert is already in the request log
    // although its answer is due only after 249 ms plus 1 ms.
    QCoro::Task<Row> delayed = world.a.from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).single();
    EXPECT_FALSE(delayed.isReady());
    EXPECT_EQ(controls.requests().back().operation, u"insert"_s) << "received at once, answered later";
    world.scheduler.advance(249ms);
    EXPECT_FALSE(delayed.isReady());
    world.scheduler.advance(1ms);
    // The answer may still need the event loop once its time has come, so pending events are
    // processed before the task is expected to be ready.
    lumrik::test::drainEvents();
    ASSERT_TRUE(delayed.isReady());
    EXPECT_EQ(world.await(std::move(delayed))["name"], "Raum");
}

TEST_F(LocalBackendControlsTest, TheRequestLogKeepsEachRequestWithItsHeaders)
{
    world.a.controls().clearRequests();
    world.a.setHeaders({{u"x-actor-role"_s, u"admin"_s}});
    // Both ends of a range are inclusive: the three pages are 0 to 999, 1000 to 1999 and 2000 to
    // 2999, and the log must show these same pairs.
    for (std::int64_t from : {0, 1000, 2000})
        world.await(world.a.from(u"patient"_s).select().order(u"id"_s).range(from, from + 999).execute());
    // Clears the headers before the last call. The three earlier entries must still show the admin
    // role, so the log has to keep the headers as they were when each request was sent.
    world.a.setHeaders({});
    world.await(world.a.rpc(u"replace_child_rows"_s, Row{{"p_table", "therapist_shifts"}, {"p_parent_column", "therapist_id"},
                                                                  {"p_parent_id", 1}, {"p_rows", Row::array()}}));

    const std::deque<LoggedRequest>& log = world.a.controls().requests();
    ASSERT_EQ(log.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(log[i].table);
        EXPECT_EQ(log[i].table->range, std::make_pair(std::int64_t(i * 1000), std::int64_t(i * 1000 + 999)));
        EXPECT_EQ(log[i].headers.value(u"x-actor-role"_s), u"admin"_s);
        EXPECT_EQ(log[i].clientId, world.a.clientId());
    }
    EXPECT_EQ(log[3].kind, RequestKind::DatabaseFunction);
    EXPECT_EQ(log[3].target, u"replace_child_rows"_s);
    EXPECT_TRUE(log[3].headers.isEmpty());
}
