// The role rights where the data lives: the rule set itself, and on both backends every guarded write and
// read, refused ("42501", nothing written) or allowed for an administrator, a receptionist and a therapist,
// with the defaults and with the practice's deviation for the right.
#include <functional>

#include <gtest/gtest.h>

#include "platform/backend/role_rights.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/pg_raw_connection.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;
using namespace backend_test;
using role_rights::Role;

namespace {

// The table below is a complete copy of the default rights. Changing a default or adding a right
// in the rule set has to be matched here.
TEST(RoleRights, DefaultsPerRole)
{
    struct Case {
        const char* right;
        bool therapist;
        bool receptionist;
    };
    const Case cases[] = {
        {"backoffice_tabs", false, true},          {"messages_tab", false, true},
        {"change_appointment_times", true, true},  {"change_appointment_times_mobile", true, true},
        {"delete_records", false, true},           {"view_history", false, true},
        {"manage_therapists", false, true},        {"create_therapists", false, false},
        {"edit_therapist_image", true, true},      {"manage_absences", false, true},
        {"office_settings", false, false},         {"finance_statistics", false, false},
    };
    // Equal size together with the contains() check in the loop shows that the rule set has no
    // right the table lacks.
    ASSERT_EQ(role_rights::rightKeys().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        const QString right = QString::fromLatin1(c.right);
        EXPECT_TRUE(role_rights::rightKeys().contains(right));
        // The table has no column for the administrator, who holds each listed right by default.
        EXPECT_TRUE(role_rights::defaultFor(right, Role::admin));
        EXPECT_EQ(role_rights::defaultFor(right, Role::therapist), c.therapist);
        EXPECT_EQ(role_rights::defaultFor(right, Role::receptionist), c.receptionist);
    }
}

TEST(RoleRights, RolesAndStoredDeviations)
{
    // Roles are read without regard to capitals and surrounding blanks.
    EXPECT_EQ(role_rights::roleOf(Row(" Therapist ")), Role::therapist);
    EXPECT_EQ(role_rights::roleOf(Row("receptionist")), Role::receptionist);
    // A missing role, an unknown word and a value that is no text all count as administrator.
    // Whoever introduces a new role must therefore teach roleOf about it, or its holders get full
    // rights.
    for (const Row& admin : {Row(), Row("admin"), Row("chef"), Row(3)})
        EXPECT_EQ(role_rights::roleOf(admin), Role::admin) << admin.dump();

    struct Case {
        const char* name;
        Role role;
        // The practice's stored map, from role to right to boolean. Null means that nothing
        // deviates.
        Row stored;
        const char* right;
        bool holds;
    };
    // A deviation counts only as a real boolean under the caller's own role. With "no" stored for
    // delete_records, the receptionist keeps the default, which is true. Malformed maps fall back
    // in the same way, and an unknown right is held by nobody but must not raise an error.
    const Case cases[] = {
        {"narrowed", Role::receptionist, Row{{"receptionist", {{"delete_records", false}}}}, "delete_records", false},
        {"widened", Role::therapist, Row{{"therapist", {{"view_history", true}}}}, "view_history", true},
        {"another role's deviation", Role::therapist, Row{{"receptionist", {{"view_history", true}}}}, "view_history", false},
        {"not a boolean", Role::receptionist, Row{{"receptionist", {{"delete_records", "no"}}}}, "delete_records", true},
        {"role entry not an object", Role::receptionist, Row{{"receptionist", false}}, "delete_records", true},
        {"stored map not an object", Role::therapist, Row::array(), "change_appointment_times", true},
        {"the administrator is never narrowed", Role::admin, Row{{"admin", {{"view_history", false}}}}, "view_history", true},
        {"admin-only is never widened", Role::receptionist, Row{{"receptionist", {{"admin", true}}}}, "admin", false},
        {"unknown right", Role::receptionist, Row(), "print_money", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(role_rights::holds(c.role, c.stored, QString::fromLatin1(c.right)), c.holds);
    }
    // Several profiles in one practice: what any of them holds.
    EXPECT_TRUE(role_rights::allowed({Role::therapist, Role::receptionist}, Row(), {u"delete_records"_s}));
    // Without a profile in the practice there is no role, hence no right, not even one that roles
    // hold by default.
    EXPECT_FALSE(role_rights::allowed({}, Row(), {u"messages_tab"_s}));
    EXPECT_FALSE(role_rights::allowed({Role::receptionist}, Row(), {role_rights::adminOnly}));
}

TEST(RoleRights, WhatAWriteNeeds)
{
    using role_rights::Operation;
    // The starting row for the office cases; each of them changes at most one column of it.
    const Row office{{"id", 1}, {"show_weekends", false}, {"phone_number", "1"}, {"role_permissions", nullptr}};
    // Takes the row by value, so the shared starting rows stay as they are and each case gets its
    // own changed copy.
    auto with = [](Row row, const char* key, Row value) {
        row[key] = std::move(value);
        return row;
    };
    // Status "requested" marks an absence still awaiting a decision; a null status means it is in
    // force. The cases below turn on this difference.
    const Row absence{{"id", 1}, {"status", "requested"}, {"reason", "Urlaub"}};
    const Row appointment{{"id", 1}, {"start", "2030-01-07T09:00:00"}, {"end", "2030-01-07T09:30:00"}, {"note", nullptr}};
    struct Case {
        const char* name;
        const char* table;
        Operation operation;
        // Empty for an insert, just as after is empty for a delete. Both are handed on as null
        // pointers.
        std::optional<Row> before;
        std::optional<Row> after;
        // The expected list, compared including its order. Empty means that the write needs no
        // right.
        QStringList rights;
    };
    // What counts is the difference between the two rows, not which columns were sent: an office
    // written back unchanged needs nothing. Likewise, deleted going from false to true needs
    // delete_records for a patient, while changing the notes of a patient already deleted does
    // not.
    const Case cases[] = {
        {"the rights", "office", Operation::Update, office, with(office, "role_permissions", Row{{"therapist", Row::object()}}), {u"admin"_s}},
        {"a setting", "office", Operation::Update, office, with(office, "show_weekends", true), {u"office_settings"_s}},
        {"a setting written unchanged", "office", Operation::Update, office, office, {}},
        {"master data", "office", Operation::Update, office, with(office, "phone_number", "2"), {}},
        {"a profile", "user_profile", Operation::Insert, std::nullopt, Row{{"role", "therapist"}}, {u"admin"_s}},
        {"a role", "user_profile", Operation::Update, Row{{"role", "therapist"}}, Row{{"role", "admin"}}, {u"admin"_s}},
        {"a profile's name", "user_profile", Operation::Update, Row{{"first_name", "A"}}, Row{{"first_name", "B"}}, {}},
        {"a profile deleted softly", "user_profile", Operation::Update, Row{{"deleted", false}}, Row{{"deleted", true}}, {u"admin"_s}},
        {"an invitation changed", "office_invitation", Operation::Update, Row{{"email", "a@b.de"}}, Row{{"email", "c@b.de"}},
         {u"nobody"_s, u"admin"_s}},
        {"an invitation deleted softly", "office_invitation", Operation::Update, Row{{"deleted", false}}, Row{{"deleted", true}},
         {u"admin"_s}},
        {"an account link", "user_profile", Operation::Update, Row{{"uuid", "a"}}, Row{{"uuid", nullptr}}, {u"admin"_s}},
        {"a patient removed for good", "patient", Operation::Delete, Row{{"id", 1}}, std::nullopt, {u"delete_records"_s}},
        {"a device's sign-out", "office_device", Operation::Update, Row{{"user_uuid", "u"}, {"sign_out_requested_at", nullptr}},
         Row{{"user_uuid", "u"}, {"sign_out_requested_at", "x"}}, {u"admin"_s}},
        {"a device removed", "office_device", Operation::Delete, Row{{"id", 1}}, std::nullopt, {u"admin"_s}},
        {"a device seen", "office_device", Operation::Update, Row{{"last_seen_at", "a"}}, Row{{"last_seen_at", "b"}}, {}},
        {"a patient deleted", "patient", Operation::Update, Row{{"deleted", false}}, Row{{"deleted", true}}, {u"delete_records"_s}},
        {"a deleted patient changed", "patient", Operation::Update, Row{{"deleted", true}, {"notes", "a"}},
         Row{{"deleted", true}, {"notes", "b"}}, {}},
        {"a therapist", "therapist", Operation::Insert, std::nullopt, Row{{"first_name", "T"}}, {u"create_therapists"_s}},
        {"an appointment moved", "appointment", Operation::Update, appointment, with(appointment, "end", "2030-01-07T10:00:00"),
         {u"change_appointment_times"_s}},
        {"an appointment's note", "appointment", Operation::Update, appointment, with(appointment, "note", "x"), {}},
        {"an absence requested", "therapist_absence", Operation::Insert, std::nullopt, absence, {}},
        {"an absence in force", "therapist_absence", Operation::Insert, std::nullopt, with(absence, "status", nullptr),
         {u"manage_absences"_s}},
        {"a request granted", "therapist_absence", Operation::Update, absence, with(absence, "status", nullptr),
         {u"manage_absences"_s}},
        {"a request changed", "therapist_absence", Operation::Update, absence, with(absence, "reason", "Krank"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns each optional into a pointer to its row or a null pointer, the form in which
        // requiredRights takes an absent row.
        EXPECT_EQ(role_rights::requiredRights(QString::fromLatin1(c.table), c.operation, c.before ? &*c.before : nullptr,
                                              c.after ? &*c.after : nullptr),
                  c.rights);
    }
    // A row of the caller's own account needs no right; a device its account let go is taken over.
    const Row pinBefore{{"uuid", "me"}, {"unlock_pin_hash", "a"}}, pinAfter{{"uuid", "me"}, {"unlock_pin_hash", "b"}};
    // The last argument is the caller's account. With "me" the profile's uuid matches and the PIN
    // may be changed freely; with "you" the same change needs an administrator.
    EXPECT_EQ(role_rights::requiredRights(u"user_profile"_s, Operation::Update, &pinBefore, &pinAfter, u"me"_s), QStringList());
    EXPECT_EQ(role_rights::requiredRights(u"user_profile"_s, Operation::Update, &pinBefore, &pinAfter, u"you"_s), QStringList{u"admin"_s});
    const Row released{{"user_uuid", "you"}, {"sign_out_at", "x"}}, taken{{"user_uuid", "me"}, {"sign_out_at", nullptr}};
    const Row held{{"user_uuid", "you"}, {"sign_out_at", nullptr}};
    // The device belongs to "you", but its sign_out_at is set, so "me" may take it over. In the
    // held row sign_out_at is null, and the same takeover needs an administrator.
    EXPECT_EQ(role_rights::requiredRights(u"office_device"_s, Operation::Update, &released, &taken, u"me"_s), QStringList());
    EXPECT_EQ(role_rights::requiredRights(u"office_device"_s, Operation::Update, &held, &taken, u"me"_s), QStringList{u"admin"_s});
    EXPECT_EQ(role_rights::readRight(u"audit_log"_s), u"view_history"_s);
    // No value at all means that reading the table is not tied to a right, unlike audit_log above.
    EXPECT_EQ(role_rights::readRight(u"patient"_s), std::nullopt);
}

// What one attempt finds in place: fresh rows of practice A, made by the backend itself.
struct RightsFixture {
    // The ids are zero until seed() fills them in.
    qint64 patient = 0;
    qint64 secondPatient = 0;
    qint64 prescription = 0;
    qint64 therapist = 0;
    qint64 appointment = 0;
    qint64 device = 0;
    qint64 colleague = 0;
};

// byService, setAsService, rowOf and countWhere go through the service client. Preparing and
// measuring therefore work the same whatever role user A has at that moment.
class BackendRoleRights : public ConformanceTest {
protected:
    qint64 ownProfileId()
    {
        for (const Row& row : world.rowsOf(u"user_profile"_s)) {
            if (row["uuid"] == world.userA.id.toStdString())
                return row["id"].get<qint64>();
        }
        // A non-fatal failure, because the fatal assertions of GoogleTest cannot be used in a
        // function that returns a value. The zero goes on to the caller.
        ADD_FAILURE() << "no profile of A";
        return 0;
    }

    Row byService(const QString& table, Row row) { return world.insert(*world.service, table, std::move(row)); }

    void setAsService(const QString& table, qint64 id, Row values)
    {
        world.await(world.service->from(table).update(std::move(values)).eq(u"id"_s, id).execute());
    }

    Row rowOf(const QString& table, qint64 id)
    {
        // Asks for exactly one row, so it suits rows that are still there. Attempts that remove a
        // row for good measure with list() instead.
        return world.await(world.service->from(table).select().eq(u"id"_s, id).single());
    }

    std::size_t countWhere(const QString& table, const char* column, const Row& value)
    {
        // Limited to practice A. Rows from earlier rounds are included, so a count means something
        // only in comparison with another one.
        return world.await(world.service->from(table).select().eq(u"office_id"_s, world.officeA)
                               .eq(QString::fromLatin1(column), value).list())
            .size();
    }

    // Called anew for each round, because an allowed attempt deletes, merges or moves what it
    // finds. The round number must differ between calls within a test: it sets the appointment's
    // day and the device's key.
    RightsFixture seed(int round)
    {
        const qint64 office = world.officeA;
        RightsFixture f;
        f.patient = byService(u"patient"_s, Row{{"office_id", office}, {"first_name", "Max"}, {"last_name", "Muster"}})["id"].get<qint64>();
        // Has the same name as the first patient and is the one that disappears when the two are
        // merged.
        f.secondPatient
            = byService(u"patient"_s, Row{{"office_id", office}, {"first_name", "Max"}, {"last_name", "Muster"}})["id"].get<qint64>();
        f.prescription = byService(u"prescription"_s, Row{{"office_id", office}, {"patient_id", f.patient}})["id"].get<qint64>();
        f.therapist = byService(u"therapist"_s, Row{{"office_id", office}, {"first_name", "Tina"}, {"last_name", "T"}})["id"].get<qint64>();
        // A day of its own per round: no two rounds' appointments overlap.
        const QString day = QDate(2030, 1, 1).addDays(round).toString(Qt::ISODate);
        // Round 1 gives 2030-01-02, round 2 the day after, and so on. Bookings made by the
        // attempts lie in 2031, beyond the days the rounds reach.
        f.appointment = byService(u"appointment"_s, Row{{"office_id", office}, {"patient_id", f.patient}, {"therapist_id", f.therapist},
                                                        {"start", (day + u"T09:00:00"_s).toStdString()},
                                                        {"end", (day + u"T09:30:00"_s).toStdString()}, {"status", "planned"}})["id"]
                            .get<qint64>();
        // Belongs to A's account and is not signed out. The key contains the round, "geraet-1" for
        // the first, so no two rounds share one.
        f.device = byService(u"office_device"_s, Row{{"office_id", office}, {"user_uuid", world.userA.id.toStdString()},
                                                     {"device_key", u"geraet-%1"_s.arg(round).toStdString()}})["id"]
                       .get<qint64>();
        // Created without a uuid, so it is not a row of A's own account and the exemption for
        // one's own profile does not apply.
        f.colleague = byService(u"user_profile"_s, Row{{"office_id", office}, {"first_name", "Eva"}, {"role", "receptionist"}})["id"]
                          .get<qint64>();
        return f;
    }
};

struct GuardedAttempt {
    const char* name;
    // Besides the real rights this may be adminOnly or nobody, which no stored deviation can
    // change.
    QString right; // empty: every member may
    // The default for this role, from which the test also works out the deviation and the expected
    // result.
    bool receptionist; // without a deviation
    bool therapist;
    // Makes the attempt as A; its error, if any.
    std::function<std::optional<BackendError>(ConformanceWorld&, const RightsFixture&)> attempt;
    // What the attempt changes when it is allowed (asked as the backend): a flag or a count.
    std::function<std::size_t(const RightsFixture&)> measure;
    // True for an attempt that changes nothing. The check on the effect is then skipped and the
    // error alone decides.
    bool reads = false;
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendRoleRights);

// Runs each attempt for four role values, once with the defaults and once with a deviation. A
// round resets the practice, sets A's role, seeds fresh rows and computes the expectation, then
// measures, attempts and measures again. A new guarded write needs one more entry in the list, and
// a reset if its measure starts from a fixed value.
TEST_P(BackendRoleRights, EachGuardedWriteIsRefusedOrAllowedByTheRoleAndThePracticesDeviation)
{
    BackendClient& a = world.a;
    const qint64 office = world.officeA;
    // The profile whose role each round rewrites. Client a stays signed in throughout, so a
    // changed role has to take effect in a running session.
    const qint64 own = ownProfileId();
    // The lambdas capture this and the other locals by reference, so these must live as long as
    // the list of attempts.
    const Row newRights{{"therapist", {{"view_history", true}}}};
    const std::vector<GuardedAttempt> attempts = {
        {"writing the rights", role_rights::adminOnly, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // Works on the one office row shared by the rounds, so role_permissions is put back
             // before each attempt; otherwise the new rights would already be there and no effect
             // could be seen.
             return w.errorOf(a.from(u"office"_s).update(Row{{"role_permissions", newRights}}).eq(u"id"_s, office).execute());
         },
         [&](const RightsFixture&) { return rowOf(u"office"_s, office)["role_permissions"] == newRights; }},
        {"a settings card", u"office_settings"_s, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // Starts from false, which each round restores, so an allowed attempt shows as a
             // change from false to true.
             return w.errorOf(a.from(u"office"_s).update(Row{{"show_weekends", true}}).eq(u"id"_s, office).execute());
         },
         [&](const RightsFixture&) { return rowOf(u"office"_s, office)["show_weekends"] == true; }},
        {"the messaging settings", u"office_settings"_s, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // A different column under the same right, with null as the restored starting value.
             return w.errorOf(a.from(u"office"_s).update(Row{{"recall_after_days", 30}}).eq(u"id"_s, office).execute());
         },
         [&](const RightsFixture&) { return rowOf(u"office"_s, office)["recall_after_days"] == 30; }},
        {"master data", {}, true, true,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // The same table as the settings, yet open to each role: the right depends on the
             // column that changes.
             return w.errorOf(a.from(u"office"_s).update(Row{{"phone_number", "030 1"}}).eq(u"id"_s, office).execute());
         },
         [&](const RightsFixture&) { return rowOf(u"office"_s, office)["phone_number"] == "030 1"; }},
        {"creating a profile", role_rights::adminOnly, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // Allowed rounds leave their "Neu" profiles behind, so the count keeps growing. An
             // increase within the round is what shows the effect.
             return w.errorOf(a.from(u"user_profile"_s).insert(Row{{"office_id", office}, {"first_name", "Neu"}}).execute());
         },
         [&](const RightsFixture&) { return countWhere(u"user_profile"_s, "first_name", Row("Neu")); }},
        {"changing a role", role_rights::adminOnly, false, false,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // The colleague is seeded as a receptionist, so an allowed write visibly raises the
             // role to administrator.
             return w.errorOf(a.from(u"user_profile"_s).update(Row{{"role", "admin"}}).eq(u"id"_s, f.colleague).execute());
         },
         [&](const RightsFixture& f) { return rowOf(u"user_profile"_s, f.colleague)["role"] == "admin"; }},
        {"renaming a colleague", {}, true, true,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // Touches a column that carries no right, in contrast to the role changed in the
             // attempt before.
             return w.errorOf(a.from(u"user_profile"_s).update(Row{{"last_name", "Empfang"}}).eq(u"id"_s, f.colleague).execute());
         },
         [&](const RightsFixture& f) { return rowOf(u"user_profile"_s, f.colleague)["last_name"] == "Empfang"; }},
        {"removing a profile", role_rights::adminOnly, false, false,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // Removes the row itself. The measure goes from not empty to empty, and it uses
             // list() because afterwards there is no row that single() could return.
             return w.errorOf(a.from(u"user_profile"_s).deleteRows().eq(u"id"_s, f.colleague).execute());
         },
         [&](const RightsFixture& f) {
             return world.await(world.service->from(u"user_profile"_s).select().eq(u"id"_s, f.colleague).list()).empty();
         }},
        {"inviting by a table write", role_rights::nobody, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // Refused for administrators as well: the table is closed to direct writes by
             // clients, whatever their role.
             return w.errorOf(a.from(u"office_invitation"_s).insert(Row{{"office_id", office}, {"email", "neu@praxis.de"}}).execute());
         },
         [&](const RightsFixture&) { return countWhere(u"office_invitation"_s, "email", Row("neu@praxis.de")); }},
        {"removing a device", role_rights::adminOnly, false, false,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // The device is A's own, and still its removal needs an administrator.
             return w.errorOf(a.from(u"office_device"_s).deleteRows().eq(u"id"_s, f.device).execute());
         },
         [&](const RightsFixture& f) {
             return world.await(world.service->from(u"office_device"_s).select().eq(u"id"_s, f.device).list()).empty();
         }},
        {"an accident insurer", u"office_settings"_s, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // Comparing with exactly one works because the practice's insurers are cleared at the
             // start of each round.
             return w.errorOf(a.from(u"accident_insurer"_s).insert(Row{{"office_id", office}, {"name", "BG Test"}}).execute());
         },
         [&](const RightsFixture&) { return countWhere(u"accident_insurer"_s, "name", Row("BG Test")) == 1; }},
        {"seeding the accident insurers", u"office_settings"_s, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // The same right has to guard the function that writes these rows as guards the
             // direct insert. The table is empty beforehand, so the seeded rows raise the count
             // from zero.
             return w.errorOf(a.rpc(u"seed_accident_insurers"_s, Row{{"p_office_id", office}}));
         },
         [&](const RightsFixture&) { return countWhere(u"accident_insurer"_s, "deleted", Row(false)); }},
        {"deleting a patient", u"delete_records"_s, true, false,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // An ordinary update, but setting the flag counts as a deletion and needs
             // delete_records.
             return w.errorOf(a.from(u"patient"_s).update(Row{{"deleted", true}}).eq(u"id"_s, f.patient).execute());
         },
         [&](const RightsFixture& f) { return rowOf(u"patient"_s, f.patient)["deleted"] == true; }},
        {"deleting a prescription", u"delete_records"_s, true, false,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // The direct table write, not the delete_prescription function; the right has to hold
             // on this way too.
             return w.errorOf(a.from(u"prescription"_s).update(Row{{"deleted", true}}).eq(u"id"_s, f.prescription).execute());
         },
         [&](const RightsFixture& f) { return rowOf(u"prescription"_s, f.prescription)["deleted"] == true; }},
        {"merging patients", u"delete_records"_s, true, false,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // The second patient is merged into the first and ends up marked deleted, which is
             // why the right to delete applies.
             return w.errorOf(a.rpc(u"merge_patients"_s, Row{{"p_source", f.secondPatient}, {"p_target", f.patient}}));
         },
         [&](const RightsFixture& f) { return rowOf(u"patient"_s, f.secondPatient)["deleted"] == true; }},
        {"creating a therapist", u"create_therapists"_s, false, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // By default neither a receptionist nor a therapist may do this, so the deviation
             // widens the right for both.
             return w.errorOf(a.from(u"therapist"_s).insert(Row{{"office_id", office}, {"first_name", "Neu"}}).execute());
         },
         [&](const RightsFixture&) { return countWhere(u"therapist"_s, "first_name", Row("Neu")); }},
        {"booking an appointment", u"change_appointment_times"_s, true, true,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // Each round books the same half hour in 2031, with status "cancelled". The note
             // identifies these rows for the count.
             return w.errorOf(a.from(u"appointment"_s)
                                  .insert(Row{{"office_id", office}, {"patient_id", f.patient}, {"note", "gebucht"},
                                              {"start", "2031-01-01T09:00:00"}, {"end", "2031-01-01T09:30:00"}, {"status", "cancelled"}})
                                  .execute());
         },
         [&](const RightsFixture&) { return countWhere(u"appointment"_s, "note", Row("gebucht")); }},
        {"moving an appointment", u"change_appointment_times"_s, true, true,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // The changed end is what calls for the right. The start stays on the round's day in
             // 2030, so the result is a long appointment, cancelled by the same write.
             return w.errorOf(a.from(u"appointment"_s).update(Row{{"status", "cancelled"}, {"end", "2031-02-01T10:00:00"}})
                                  .eq(u"id"_s, f.appointment).execute());
         },
         [&](const RightsFixture& f) { return rowOf(u"appointment"_s, f.appointment)["end"] == "2031-02-01T10:00:00"; }},
        {"an appointment's note", {}, true, true,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // Same row and table as the move, but without a change of times, so no right is
             // needed.
             return w.errorOf(a.from(u"appointment"_s).update(Row{{"note", "Notiz"}}).eq(u"id"_s, f.appointment).execute());
         },
         [&](const RightsFixture& f) { return rowOf(u"appointment"_s, f.appointment)["note"] == "Notiz"; }},
        {"an absence in force", u"manage_absences"_s, true, false,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // No status is given, so the absence is in force at once and needs manage_absences.
             // The therapist is new in each round, so the count starts at zero.
             return w.errorOf(a.from(u"therapist_absence"_s)
                                  .insert(Row{{"office_id", office}, {"therapist_id", f.therapist}, {"reason", "Urlaub"}})
                                  .execute());
         },
         [&](const RightsFixture& f) { return countWhere(u"therapist_absence"_s, "therapist_id", Row(f.therapist)); }},
        {"an absence requested", {}, true, true,
         [&](ConformanceWorld& w, const RightsFixture& f) {
             // Differs from the attempt before in the status alone: a mere request is open to each
             // role.
             return w.errorOf(a.from(u"therapist_absence"_s)
                                  .insert(Row{{"office_id", office}, {"therapist_id", f.therapist}, {"status", "requested"}})
                                  .execute());
         },
         [&](const RightsFixture& f) { return countWhere(u"therapist_absence"_s, "therapist_id", Row(f.therapist)); }},
        {"reading the record history", u"view_history"_s, true, false,
         [&](ConformanceWorld& w, const RightsFixture&) {
             // A refused read has to come back as an error. An empty list would count as allowed
             // here and fail the test.
             return w.errorOf(a.from(u"audit_log"_s).select().eq(u"office_id"_s, office).list());
         },
         [&](const RightsFixture&) { return std::size_t(0); }, true},
    };

    struct Account {
        const char* name;
        Row value;
    };
    // The missing role is listed separately because it must be treated like the administrator's.
    const Account roles[] = {{"admin", Row("admin")}, {"no role", Row()}, {"receptionist", Row("receptionist")}, {"therapist", Row("therapist")}};
    // Runs on through the three loops and is never reset, which keeps the appointment days and
    // device keys of the seeds distinct.
    int round = 0;
    for (const GuardedAttempt& attempt : attempts) {
        for (const Account& role : roles) {
            for (const bool deviating : {false, true}) {
                SCOPED_TRACE(u"%1 as %2%3"_s.arg(QString::fromLatin1(attempt.name), QString::fromLatin1(role.name),
                                                 deviating ? u" with a deviation"_s : QString())
                                 .toStdString());
                // For the administrator and the missing role both are false, and the expectation
                // below relies on that.
                const bool receptionist = role.value == "receptionist", therapist = role.value == "therapist";
                // The deviation turns the right's default around for both other roles.
                const bool realRight = !attempt.right.isEmpty() && attempt.right != role_rights::adminOnly
                                       && attempt.right != role_rights::nobody;
                // Null stands for a practice without deviations. It stays null for attempts open
                // to everyone and for the two special rights, so their second pass expects the
                // same as the first.
                Row stored = Row();
                if (deviating && realRight) {
                    const std::string key = attempt.right.toStdString();
                    // For delete_records the defaults are true for the receptionist and false for
                    // the therapist, so the stored map says false and true.
                    stored = Row{{"receptionist", {{key, !attempt.receptionist}}}, {"therapist", {{key, !attempt.therapist}}}};
                }
                // Puts back the columns the office attempts change. This has to happen before the
                // first measurement, or an earlier success would hide the effect of a later one.
                setAsService(u"office"_s, office,
                             Row{{"role_permissions", stored}, {"show_weekends", false}, {"recall_after_days", nullptr},
                                 {"phone_number", nullptr}});
                // Written as the service, because A may hold a role from the previous round that
                // does not permit it.
                setAsService(u"user_profile"_s, own, Row{{"role", role.value}});
                // Lets the insurer attempts start from an empty list, whatever earlier rounds
                // added.
                world.await(world.service->from(u"accident_insurer"_s).deleteRows().eq(u"office_id"_s, office).execute());
                const RightsFixture fixture = seed(++round);

                // Without a required right everyone may; with nobody not even an administrator
                // may; otherwise this first step admits the administrator and the missing role.
                bool allowed = attempt.right.isEmpty() || (attempt.right != role_rights::nobody && !(receptionist || therapist));
                // The other two roles get the default noted in the attempt.
                if (!allowed && (receptionist || therapist))
                    allowed = receptionist ? attempt.receptionist : attempt.therapist;
                // Deleting a patient as a therapist is refused by default. With the deviation the
                // false becomes true, matching the true stored for that role above.
                if (deviating && realRight && (receptionist || therapist))
                    allowed = !allowed;

                // Taken after the reset and the seeding, directly before the attempt, so that a
                // difference can only come from the attempt.
                const std::size_t before = attempt.measure(fixture);
                const std::optional<BackendError> error = attempt.attempt(world, fixture);
                // A refusal has to be reported as an error. A write that silently touches no row
                // would count as allowed and fail here.
                EXPECT_EQ(!error.has_value(), allowed) << (error ? error->message().toStdString() : std::string());
                if (error) {
                    EXPECT_EQ(error->code, u"42501"_s) << error->message().toStdString();
                }
                if (!attempt.reads) {
                    // Compares for a difference and not for a value, so one check serves flags and
                    // growing counts alike. A refused write must leave the measure as it was.
                    EXPECT_EQ(attempt.measure(fixture) != before, allowed) << "the effect";
                }
            }
        }
    }
}

TEST_P(BackendRoleRights, TheBackendItselfAndAMemberOfAnotherPracticeAreNotJudgedByThisPractice)
{
    // A receptionist of practice A may not; the backend may; practice B's administrator is no member of A.
    world.await(world.service->from(u"user_profile"_s).update(Row{{"role", "receptionist"}}).eq(u"uuid"_s, world.userA.id.toStdString()).execute());
    // A real deviation and not an empty map, so that the last check can tell it from the null
    // practice B tries to write.
    const Row change{{"role_permissions", Row{{"receptionist", {{"delete_records", false}}}}}};
    // The first of three writers to the same column of the same office: the receptionist is
    // refused with an error, and so nothing is stored yet.
    EXPECT_EQ(world.errorOf(world.a.from(u"office"_s).update(change).eq(u"id"_s, world.officeA).single())->code, u"42501"_s);
    EXPECT_NO_THROW(world.await(world.service->from(u"office"_s).update(change).eq(u"id"_s, world.officeA).single()));
    // Practice B's administrator gets no error but an empty result: the office is out of reach, so
    // the update matches no row. The role held in B gives no right in A.
    EXPECT_TRUE(world.await(world.b->from(u"office"_s).update(Row{{"role_permissions", nullptr}}).eq(u"id"_s, world.officeA).list()).empty());
    // Shows both that the service's write was stored and that B's attempt to clear it had no
    // effect.
    EXPECT_EQ(world.await(world.service->from(u"office"_s).select().eq(u"id"_s, world.officeA).single())["role_permissions"],
              change["role_permissions"]);
}

namespace {

// Works on the server directly, past the client library, so it checks the rules as the database
// itself applies them. It is tied to one backend and is not run for the embedded one.
class PostgresRoleRights : public ::testing::Test {
protected:
    ConformanceWorld world{BackendKind::Postgres};
    // Names the database of this test's own world, so a raw connection sees the same rows as the
    // clients.
    PgServerAddress appAddress() const { return lumrik::test::PostgresTestServer::instance().appAddress(world.database()); }
};

} // namespace

// The rule set exists twice, in C++ and as server functions. The C++ result is taken as the
// expectation, so a rule changed on one side alone fails here under the role and right concerned.
TEST_F(PostgresRoleRights, TheServersFunctionMatchesTheRuleSetCellByCell)
{
    RawConnection raw(appAddress());
    // Null, an empty map, proper deviations in both directions, malformed entries and a value that
    // is no object. The "admin" entry tries to widen what only administrators hold.
    const Row stored[] = {
        Row(),
        Row::object(),
        Row{{"therapist", {{"view_history", true}, {"change_appointment_times", false}}}},
        Row{{"receptionist", {{"delete_records", false}, {"office_settings", true}, {"admin", true}}}},
        Row{{"receptionist", "alles"}, {"therapist", {{"manage_absences", "ja"}}}},
        Row::array({1, 2}),
    };
    // Includes a padded and capitalised role, a missing one and an unknown one, so that both sides
    // have to normalise roles alike.
    const Row roles[] = {Row("admin"), Row("therapist"), Row(" Receptionist "), Row(), Row("chef")};
    QStringList rights = role_rights::rightKeys();
    // Adds the administrator's special right and one that does not exist; neither is among the
    // regular keys.
    rights << role_rights::adminOnly << u"print_money"_s;
    int cells = 0;
    for (const Row& role : roles) {
        // A missing role goes out as a null byte array, and not as an empty or quoted word.
        const QByteArray roleParam = role.is_null() ? QByteArray() : QByteArray::fromStdString(role.get<std::string>());
        for (const QString& right : rights) {
            SCOPED_TRACE(role.dump() + " " + right.toStdString());
            const bool byDefault = role_rights::defaultFor(right, role_rights::roleOf(role));
            // PostgreSQL writes booleans in text form as t and f. The default does not depend on a
            // stored map, so it is asked once per role and right.
            EXPECT_EQ(raw.run(u"SELECT lumrik_api.role_right_default($1, $2)"_s, {roleParam, right.toUtf8()}).value(),
                      byDefault ? u"t"_s : u"f"_s);
            for (const Row& map : stored) {
                // Calling dump() on a null row would give the JSON text null, which is different
                // from having no map, so the null case is passed separately.
                const QByteArray mapParam = map.is_null() ? QByteArray() : QByteArray::fromStdString(map.dump());
                // The role goes through roleOf on this side, while the server function receives
                // the raw text and has to interpret it itself.
                const bool holds = role_rights::holds(role_rights::roleOf(role), map, right);
                const RawConnection::Answer answer
                    = raw.run(u"SELECT lumrik_api.role_right_holds($1, $2::jsonb, $3)"_s, {roleParam, mapParam, right.toUtf8()});
                EXPECT_EQ(answer.value(), holds ? u"t"_s : u"f"_s) << map.dump() << answer.message.toStdString();
                ++cells;
            }
        }
    }
    // Five roles, fourteen rights and six maps make 420 comparisons. The fourteen are the twelve
    // regular rights plus the two added above, so a new right changes this number as well.
    EXPECT_EQ(cells, 5 * 14 * 6);
}

// Sends plain SQL as a receptionist, so that a refusal can only come from the database and not
// from checks in the client.
TEST_F(PostgresRoleRights, AReceptionistsPlainClientCannotWriteTheRights)
{
    world.await(world.service->from(u"user_profile"_s).update(Row{{"role", "receptionist"}}).eq(u"uuid"_s, world.userA.id.toStdString()).execute());
    // Taken from A's running session. The role was changed in the profile alone, so the token need
    // not be renewed for it.
    const QByteArray token = world.a.currentSession()->accessToken.toUtf8();
    const QByteArray office = QByteArray::number(world.officeA);
    RawConnection raw(appAddress());
    // The false makes the setting last for the whole connection and not just one transaction, so
    // the later statements on raw still run as user A.
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {token});
    // Tries to grant the receptionist's own role a further right, which would get round the rules
    // if a member could write this column.
    const RawConnection::Answer written = raw.run(
        u"UPDATE public.office SET role_permissions = '{\"receptionist\": {\"office_settings\": true}}' WHERE id = $1"_s, {office});
    EXPECT_EQ(written.sqlState, u"42501"_s) << written.message.toStdString();
    // Its own master data it may still change; the rights stay as they were.
    EXPECT_EQ(raw.run(u"UPDATE public.office SET phone_number = '030 2' WHERE id = $1"_s, {office}).sqlState, QString());
    // Read through the service client, so the result does not depend on what the receptionist may
    // see.
    const Row row = world.await(world.service->from(u"office"_s).select().eq(u"id"_s, world.officeA).single());
    // Still null: the refused statement left nothing behind, while the phone number written after
    // it was stored.
    EXPECT_TRUE(row["role_permissions"].is_null());
    EXPECT_EQ(row["phone_number"], "030 2");
    // The history it may read by default; narrowed, the read is refused.
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM public.audit_log WHERE office_id = $1"_s, {office}).sqlState, QString());
    // Narrows the right while the raw connection stays open. The next query has the same text as
    // the previous one, so the changed outcome comes from the stored rights alone.
    world.await(world.service->from(u"office"_s)
                    .update(Row{{"role_permissions", Row{{"receptionist", {{"view_history", false}}}}}})
                    .eq(u"id"_s, world.officeA).execute());
    // Refused with an error and not answered with a count of zero, so the caller can tell a
    // missing right from an empty history.
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM public.audit_log WHERE office_id = $1"_s, {office}).sqlState, u"42501"_s);
}
