/*
 * Exercises the backend's callable functions as the signed-in client of practice A. Database
 * functions go through rpc() and report a refusal as an error code, while those called with
 * invoke() answer with an HTTP status and a data object holding "ok" and, on failure, a text. The
 * tests therefore compare codes for the first kind and status and data for the second. Where a
 * function writes, the tables are read back afterwards, to show that a success left exactly the
 * expected rows or that a refusal left nothing.
 */
#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Builds practice A's therapists and working hours and wraps the call that replaces them, so the
// tests differ only in weekdays and owners.
class BackendFunctions : public ConformanceTest {
protected:
    Row therapist(const char* name)
    {
        return world.insert(world.a, u"therapist"_s,
                            Row{{"first_name", name}, {"last_name", "T"}, {"color", 1}, {"office_id", world.officeA}});
    }
    // Only builds the row; nothing is stored until it is inserted or passed to replace(). The
    // weekday is what tells a therapist's rows apart.
    Row hours(const Row& owner, int weekday)
    {
        return Row{{"therapist_id", owner["id"]}, {"weekday", weekday}, {"start_time", "08:00:00"},
                   {"end_time", "12:00:00"}, {"office_id", world.officeA}, {"week_index", 0}};
    }
    // Waits for the result, so a refusal leaves here as an exception. Tests that expect one call
    // rpc() themselves and take the error from errorOf().
    Row replace(const Row& owner, Row rows)
    {
        return world.await(world.a.rpc(u"replace_child_rows"_s,
                                                  Row{{"p_table", "therapist_working_hours"},
                                                      {"p_parent_column", "therapist_id"},
                                                      {"p_parent_id", owner["id"]},
                                                      {"p_rows", std::move(rows)}}));
    }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendFunctions);

TEST_P(BackendFunctions, ReplaceChildRowsReplacesEveryChildOfTheParentAndAnswersTheNewRows)
{
    const Row tina = therapist("Tina");
    const Row tom = therapist("Tom");
    // A row of another parent in the same table, which must come through both replacements below
    // unchanged.
    const Row tomsHours = world.insert(world.a, u"therapist_working_hours"_s, hours(tom, 4));
    // Gives Tina weekdays 0 and 1, the old rows that the next call has to remove.
    replace(tina, Row::array({hours(tina, 0), hours(tina, 1)}));

    Row sent = Row::array({hours(tina, 2), hours(tina, 3), hours(tina, 4)});
    sent[0]["id"] = 1; // ids of sent rows are ignored
    const Row answer = replace(tina, sent);
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The answer keeps the order sent: index 0 is weekday 2, index 2 is weekday 4.
        EXPECT_EQ(answer[i]["weekday"], int(i) + 2);
        EXPECT_EQ(answer[i]["therapist_id"], tina["id"]);
        EXPECT_TRUE(answer[i]["id"].is_number_integer());
    }
    // Sorted by id to line up with the answer, which works because the new ids rise in the order
    // the rows were sent.
    std::vector<Row> stored = world.await(world.a.from(u"therapist_working_hours"_s).select()
                                                         .eq(u"therapist_id"_s, tina["id"]).order(u"id"_s).list());
    EXPECT_EQ(Row(stored), answer) << "exactly the new rows are left";
    // Tina's three new rows and Tom's one make four; two more would mean her old ones had stayed.
    EXPECT_EQ(world.rowsOf(u"therapist_working_hours"_s).size(), 4u) << "another parent's rows stay";

    // An empty list is a valid request: it removes all of the parent's rows and answers an empty
    // array.
    EXPECT_EQ(replace(tina, Row::array()), Row::array());
    EXPECT_EQ(world.rowsOf(u"therapist_working_hours"_s), std::vector<Row>{tomsHours});
}

TEST_P(BackendFunctions, ReplaceChildRowsTakesOnlyTheDeclaredParentColumn)
{
    const Row tina = therapist("Tina");
    struct Case {
        const char* name;
        Row params;
    };
    // Each case breaks one rule. The office_id case matters most: it is a real column of the
    // table, and accepting it as the parent would replace the working hours of the whole practice
    // instead of one therapist's.
    const Case cases[] = {
        {"not a child table", Row{{"p_table", "patient"}, {"p_parent_column", "office_id"}, {"p_parent_id", world.officeA}, {"p_rows", Row::array()}}},
        {"another column", Row{{"p_table", "therapist_working_hours"}, {"p_parent_column", "office_id"}, {"p_parent_id", world.officeA}, {"p_rows", Row::array()}}},
        {"no parent id", Row{{"p_table", "therapist_working_hours"}, {"p_parent_column", "therapist_id"}, {"p_rows", Row::array()}}},
        {"a row of another parent", Row{{"p_table", "therapist_working_hours"}, {"p_parent_column", "therapist_id"},
                                        {"p_parent_id", tina["id"]}, {"p_rows", Row::array({Row{{"therapist_id", 999}}})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = world.errorOf(world.a.rpc(u"replace_child_rows"_s, c.params));
        ASSERT_TRUE(error);
        // PostgreSQL's code for an invalid parameter value; the embedded backend has to answer
        // with the same one.
        EXPECT_EQ(error->code, u"22023"_s);
    }
    const auto unknown = world.errorOf(world.a.rpc(u"no_such_function"_s, Row::object()));
    ASSERT_TRUE(unknown);
    // PostgREST's code for a function it cannot find, so callers can tell a wrong name from wrong
    // parameters.
    EXPECT_EQ(unknown->code, u"PGRST202"_s);
}

// The invoice editor's save: the invoice and exactly its items in one transaction, or nothing at all.
TEST_P(BackendFunctions, SaveInvoiceWithItemsWritesBothOrNothing)
{
    // With a quantity of 1 the item's total equals its unit price, so one amount fills both
    // fields.
    const auto item = [&](const char* text, int cents) {
        return Row{{"description", text}, {"quantity", 1}, {"unit_price_cents", cents}, {"total_cents", cents},
                   {"office_id", world.officeA}};
    };
    // Returns the pending result without waiting, so a caller can await it or pass it to
    // errorOf(). Without an expected timestamp the parameter is left out altogether, not sent as
    // null.
    const auto save = [&](Row invoice, Row items, Row expectedUpdatedAt = Row()) {
        Row params{{"p_invoice", std::move(invoice)}, {"p_items", std::move(items)}};
        if (!expectedUpdatedAt.is_null())
            params["p_expected_updated_at"] = std::move(expectedUpdatedAt);
        return world.a.rpc(u"save_invoice_with_items"_s, std::move(params));
    };
    // Has no id, which makes the save an insert. Its total of 4200 is the sum of the two items,
    // 3000 and 1200.
    const Row draft{{"status", "draft"}, {"office_id", world.officeA}, {"total_cents", 4200}};

    const Row added = world.await(save(draft, Row::array({item("KG", 3000), item("Fango", 1200)})));
    const Row invoice = added["invoice"];
    ASSERT_TRUE(invoice["id"].is_number_integer());
    ASSERT_EQ(added["items"].size(), 2u);
    for (const Row& row : added["items"])
        EXPECT_EQ(row["invoice_id"], invoice["id"]);

    // Copies the stored invoice with its id, which turns the next save into an update of the same
    // row.
    Row changed = invoice;
    changed["total_cents"] = 1200;
    // Passes the timestamp just read, so the check for changes in between succeeds.
    const Row updated = world.await(save(changed, Row::array({item("Fango", 1200)}), invoice["updated_at"]));
    EXPECT_EQ(updated["invoice"]["id"], invoice["id"]);
    EXPECT_EQ(updated["invoice"]["total_cents"], 1200);
    EXPECT_EQ(world.rowsOf(u"invoice_item"_s).size(), 1u) << "the old items are replaced";

    struct Case {
        const char* name;
        Row invoice;
        Row items;
        const char* code;
        // Null by default, so only the last failure case asks for the timestamp check.
        Row expectedUpdatedAt = Row();
    };
    Row gone = changed;
    gone["id"] = 999999;
    Row refused = draft;
    // This total differs from the stored 1200, so a refused draft that was written anyway would
    // show up.
    refused["total_cents"] = 1;
    // The last case sends the timestamp from the first save. The second save has changed the
    // invoice since, so the update must be refused instead of overwriting it.
    const Case failures[] = {
        {"an item that is no object", refused, Row::array({item("KG", 1), Row("x")}), "22023"},
        {"an item of another invoice", refused, Row::array({[&] {
             Row row = item("KG", 1);
             row["invoice_id"] = 999999;
             return row;
         }()}), "22023"},
        {"an update of a missing invoice", gone, Row::array({item("KG", 1)}), "P0002"},
        {"no invoice", Row("x"), Row::array(), "22023"},
        {"an invoice changed since it was read", changed, Row::array({item("KG", 1)}), "row_changed", invoice["updated_at"]},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        const auto error = world.errorOf(save(c.invoice, c.items, c.expectedUpdatedAt));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, QString::fromLatin1(c.code));
        // Checked after every case, so a partial write is pinned to the case that caused it. The
        // count must hold before front() is used.
        ASSERT_EQ(world.rowsOf(u"invoice"_s).size(), 1u) << "no invoice without its items";
        EXPECT_EQ(world.rowsOf(u"invoice"_s).front()["total_cents"], 1200);
        EXPECT_EQ(world.rowsOf(u"invoice_item"_s).size(), 1u);
    }
}

TEST_P(BackendFunctions, RevokeDeviceSessionAsksTheDeviceToSignOut)
{
    const Row device = world.insert(world.a, u"office_device"_s,
                                    Row{{"office_id", world.officeA}, {"device_key", "k1"}, {"user_uuid", world.userA.id.toStdString()}});
    // Sets the call apart from the insert on a backend that uses this clock: if the function
    // stamped only one of the two fields compared below, they would differ by five seconds.
    world.clock.advanceMicros(5'000'000);
    const FunctionResponse answer = world.await(world.a.invoke(u"revoke_device_session"_s, Row{{"device_id", device["id"]}}));
    EXPECT_EQ(answer.status, 200);
    // The call reports that no session was revoked; it leaves a request in the device's row for
    // the device to act on.
    EXPECT_EQ(answer.data, (Row{{"ok", true}, {"sessions_revoked", false}}));
    const Row stored = world.rowsOf(u"office_device"_s).front();
    EXPECT_EQ(stored["sign_out_requested_at"], stored["updated_at"]);

    // A missing device id comes back as a normal response with status 400, not as an exception.
    const FunctionResponse missing = world.await(world.a.invoke(u"revoke_device_session"_s, Row::object()));
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.data["ok"], false);

    // Takes the admin role away in the table without a new sign-in. The same request is then
    // refused, so the stored role counts at the time of the call, not the one held at sign-in.
    world.await(world.service->from(u"user_profile"_s).update(Row{{"role", "therapist"}})
                               .eq(u"uuid"_s, world.userA.id.toStdString()).execute());
    const FunctionResponse notAdmin = world.await(world.a.invoke(u"revoke_device_session"_s, Row{{"device_id", device["id"]}}));
    EXPECT_EQ(notAdmin.status, 403);
}

TEST_P(BackendFunctions, FunctionsThatNeedAnOutsideServiceSayTheyAreNotAvailable)
{
    for (const char* name : {"gemini_text", "send_invoice_email", "fetch_bank_transactions", "disconnect_bank_account",
                             "connect_email_domain", "setup_email_domain_cloudflare", "verify_email_domain",
                             "disconnect_email_domain", "lookup_address", "flatten_pdf", "send_appointment_change_emails",
                             "run_mail_jobs"}) {
        SCOPED_TRACE(name);
        const FunctionResponse answer = world.await(world.a.invoke(QString::fromLatin1(name), Row{{"operation", "x"}}));
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.data["ok"], false);
        // The text is meant for people, so only its fixed part is compared.
        EXPECT_TRUE(QString::fromStdString(answer.data["error"].get<std::string>()).contains(u"im lokalen Betrieb nicht verfügbar"_s));
    }
    // An unknown name gives 404, which keeps a mistyped function apart from a known one that is
    // merely unavailable.
    const FunctionResponse unknown = world.await(world.a.invoke(u"no_such_function"_s, Row::object()));
    EXPECT_EQ(unknown.status, 404);
}

TEST_P(BackendFunctions, LinkingABankAccountSaysNoBankInterfaceIsConfigured)
{
    const FunctionResponse answer = world.await(world.a.invoke(
        u"connect_bank_account"_s, Row{{"office_id", world.officeA}, {"callback_url", "lumrik://bank-return"}}));
    EXPECT_EQ(answer.status, 503);
    // Here the error is a fixed code and not a German sentence, so the whole object is compared.
    EXPECT_EQ(answer.data, (Row{{"ok", false}, {"error", "bank_api_not_configured"}}));
}

TEST_P(BackendFunctions, TheCalendarFeedIsNotServedByThisBackend)
{
    // Cuts a public storage address before "/storage/v1/" to get the server's base, which the
    // function address must share.
    const QString base = world.a.publicUrl(u"branding"_s, u"x.png"_s).section(u"/storage/v1/"_s, 0, 0);
    const QString url = world.a.functionUrl(u"calendar_feed/Lumrik-Termine.ics"_s);
    EXPECT_EQ(url, base + u"/functions/v1/calendar_feed/Lumrik-Termine.ics"_s);

    const FunctionResponse answer = world.await(world.a.invoke(u"calendar_feed"_s, Row{{"token", "abc"}}));
    EXPECT_EQ(answer.status, 503);
    EXPECT_TRUE(QString::fromStdString(answer.data["error"].get<std::string>()).contains(u"(Kalender-Feed)"_s));

    // Unlike invoke(), downloadUrl() throws on a refusal and carries the HTTP status as the
    // error's code.
    try {
        world.await(world.a.downloadUrl(url + u"?token=abc"_s));
        // Reached only when nothing was thrown; without it an answered download would pass
        // unnoticed.
        ADD_FAILURE() << "a feed address answered";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code, u"503"_s);
        EXPECT_TRUE(error.message().contains(u"(Kalender-Feed)"_s)) << error.message().toStdString();
    }
    try {
        world.await(world.a.downloadUrl(world.a.functionUrl(u"no_such_function/x"_s)));
        ADD_FAILURE() << "an unknown function address answered";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code, u"404"_s);
    }
}

TEST_P(BackendFunctions, RegisteredFunctionsRunAsTheCallerInOneTransaction)
{
    // A feature's function: writes two rows, the second of which is refused; nothing stays.
    world.registerDatabaseFunction(u"two_rooms"_s, [](FunctionContext& context, const Row& params) {
        // One request object serves both inserts; only its body changes in between.
        TableRequest insert;
        insert.method = TableMethod::Insert;
        insert.table = u"room"_s;
        insert.body = Row{{"name", "Raum"}, {"office_id", params["p_office_id"]}};
        context.run(insert);
        insert.body = Row{{"name", "Raum"}, {"office_id", params["p_second_office_id"]}};
        context.run(insert);
        return Row(true);
    });
    EXPECT_EQ(world.await(world.a.rpc(u"two_rooms"_s, Row{{"p_office_id", world.officeA}, {"p_second_office_id", world.officeA}})), Row(true));
    // The first insert is allowed and the second targets practice B. The refusal with 42501,
    // PostgreSQL's code for missing privileges, shows that the function has the caller's rights
    // and no more.
    const auto refused = world.errorOf(world.a.rpc(u"two_rooms"_s, Row{{"p_office_id", world.officeA}, {"p_second_office_id", world.officeB}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"42501"_s);
    // Both rows come from the first call. A third would mean that the refused call's first insert
    // had not been rolled back.
    EXPECT_EQ(world.rowsOf(u"room"_s).size(), 2u);
}
