// The therapist page's master data, rights, roles and colour against the embedded backend.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/therapist_colors.h"
#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "platform/async/detach.h"
#include "tests/app/therapists/therapist_detail_world.h"

using namespace Qt::StringLiterals;
using namespace therapist_test;
using therapist_detail::colorHexText;
using therapist_detail::colorName;

namespace {

// Sets the text on the field's controller, the object the view model reads from, so the tests can
// enter input without building the page's widgets.
void type(TherapistDetailViewModel& viewModel, TherapistField field, const QString& text)
{
    viewModel.controller(field)->setText(text);
}

} // namespace

TEST(TherapistDetailSave, RefusesBadInputAndCreatesANewTherapist)
{
    TherapistDetailWorld world;
    world.load();
    {
        // The inner scope ends this page before the next one opens, so its half-filled fields
        // cannot take part in the second half of the test.
        auto viewModel = world.open();
        type(*viewModel, TherapistField::lastName, u"Berg"_s);
        // The first save lacks a first name and is answered with an info toast. The second has the
        // name but "12a" as days, which is an error. Each attempt stops at its first problem, and
        // neither writes a row.
        world.run(viewModel->saveTherapist());
        type(*viewModel, TherapistField::firstName, u"Anna"_s);
        type(*viewModel, TherapistField::vacationDays, u"12a"_s);
        world.run(viewModel->saveTherapist());
        EXPECT_EQ(world.shownToasts(), QStringList({u"info: Vorname fehlt"_s,
                                                    u"error: Bitte eine gültige Anzahl an Urlaubstagen eingeben."_s}));
        EXPECT_EQ(world.therapistRows(), 0);
    }

    world.clearToasts();
    auto viewModel = world.open(std::nullopt, {});
    EXPECT_TRUE(viewModel->state().editMode);
    // The spaces are there to be trimmed: the stored row and the toast are both expected to hold
    // "Anna" without them.
    type(*viewModel, TherapistField::firstName, u" Anna "_s);
    type(*viewModel, TherapistField::lastName, u"Berg"_s);
    type(*viewModel, TherapistField::vacationDays, u"28"_s);
    // While creating, a role toggle changes only the page's state. The roles reach the backend
    // with the save, which is why the toast list below holds the save message and no message about
    // roles.
    world.run(viewModel->toggleRole(TherapistRole::physiotherapist, true));
    world.run(viewModel->toggleRole(TherapistRole::sportTherapist, true));
    EXPECT_FALSE(viewModel->hasUnsavedChanges()) << "nothing to lose while creating";
    world.run(viewModel->saveTherapist());
    world.settle();

    ASSERT_EQ(world.therapistRows(), 1);
    // The new row's id is taken from the page's state, which shows that the page has moved from
    // creating to showing a saved therapist.
    const std::optional<qint64> id = viewModel->state().therapistId();
    ASSERT_TRUE(id);
    const Row row = world.remoteTherapist(*id);
    EXPECT_EQ(row["first_name"], "Anna");
    EXPECT_EQ(row["roles"], "physiotherapist,sport_therapist");
    // No gender was chosen, so the column is null. The colour was not chosen either, but it is
    // stored from the index the page picked when it opened.
    EXPECT_TRUE(row["gender"].is_null());
    EXPECT_EQ(row["vacation_days"], 28);
    EXPECT_EQ(row["color"], viewModel->state().initialColorIndex);
    EXPECT_FALSE(viewModel->state().editMode);
    EXPECT_EQ(world.shownToasts(), QStringList({u"info: Therapeut gespeichert: Anna Berg"_s}));

    // From now on the page follows the stored row.
    world.run(world.entities.updateFields<Therapist>(*id, Row{{"phone_number", "0711 123"}}));
    // The change was written past the page, through the entities. Settling gives the live update
    // time to arrive before the field is read.
    world.settle();
    EXPECT_EQ(viewModel->controller(TherapistField::phone)->text(), u"0711 123"_s);
}

TEST(TherapistDetailSave, UpdatesClearsVacationDaysAndReportsFailures)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"vacation_days", 30}, {"gender", "female"}});
    auto viewModel = world.open(id);
    viewModel->editTherapist();
    type(*viewModel, TherapistField::lastName, u"Bergmann"_s);
    // An empty text is a valid entry here, unlike "12a": it means that no days are set and must be
    // written as null, not skipped as unchanged.
    type(*viewModel, TherapistField::vacationDays, QString());
    EXPECT_TRUE(viewModel->hasUnsavedChanges());
    world.run(viewModel->saveTherapist());
    world.settle();
    Row row = world.remoteTherapist(id);
    // The last name is read through the stored entity and not from the raw row, so the comparison
    // is with the readable name.
    EXPECT_EQ(world.stored(id)->therapist.lastName, u"Bergmann"_s);
    EXPECT_TRUE(row["vacation_days"].is_null()) << "an emptied field clears the stored days";
    EXPECT_EQ(row["gender"], "female");
    EXPECT_FALSE(viewModel->state().editMode);
    EXPECT_EQ(world.shownToasts(), QStringList({u"info: Therapeut aktualisiert: Anna Bergmann"_s}));
    // Counts the update requests to the therapist table that are in the log. The result covers
    // only the time since the last `clearRequests`, so each measurement has to clear the log
    // first.
    const auto updatesSoFar = [&world] {
        int updates = 0;
        for (const TableRequest& request : world.requestsTo(u"therapist"_s))
            updates += request.method == TableMethod::Update ? 1 : 0;
        return updates;
    };

    world.clearToasts();
    viewModel->editTherapist();
    type(*viewModel, TherapistField::lastName, u"Brandt"_s);
    // Only the next table request to `therapist` fails, so other requests cannot use up the
    // planned error. Clearing the log afterwards leaves the plan in place.
    world.controls.failNext(1, BackendError(u"boom"_s), {.kind = RequestKind::Table, .target = u"therapist"_s});
    world.controls.clearRequests();
    world.run(viewModel->saveTherapist());
    EXPECT_EQ(world.shownToasts(), QStringList({u"error: Therapeut konnte nicht gespeichert werden."_s}));
    // After a failed save the page stays in edit mode with its text, and the saving flag is
    // released. Without that release the retry below would be ignored as a second press.
    EXPECT_TRUE(viewModel->state().editMode);
    EXPECT_FALSE(viewModel->isSaving());

    // A second press while the first save runs writes nothing more.
    world.controls.clearRequests();
    // The retry still holds "Brandt" from the failed attempt and now succeeds. Its number of
    // updates is the measure for one save, so the test does not depend on how many requests a save
    // needs.
    world.run(viewModel->saveTherapist());
    const int oneSave = updatesSoFar();
    viewModel->editTherapist();
    type(*viewModel, TherapistField::lastName, u"Brandt-Lenz"_s); // a save without a change writes nothing
    world.controls.clearRequests();
    world.controls.setAnswerDelay(std::chrono::milliseconds(20)); // the first save is still waiting for its answer
    // `detach` starts a save without waiting for it, so the second call comes while the first is
    // in progress. With `world.run` the first would be finished by then and nothing would overlap.
    detach(viewModel->saveTherapist());
    detach(viewModel->saveTherapist());
    world.settle();
    world.controls.setAnswerDelay(std::chrono::milliseconds(0));
    world.settle();
    // Two full saves would exceed the measured count. The stored name shows in addition that the
    // one save that ran did its work.
    EXPECT_EQ(updatesSoFar(), oneSave);
    EXPECT_EQ(world.stored(id)->therapist.lastName, u"Brandt-Lenz"_s);
}

TEST(TherapistDetailSave, AnotherDevicesEditOfTheSameFieldIsAskedAboutAndOthersStay)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"vacation_days", 30}});
    auto viewModel = world.open(id);
    viewModel->editTherapist();
    type(*viewModel, TherapistField::lastName, u"Bergmann"_s);
    type(*viewModel, TherapistField::email, u"anna@praxis.de"_s);
    // Meanwhile on another device: the same last name field and the vacation days.
    world.run(world.service.from(u"therapist"_s)
                  .update(Row{{"last_name", "Berger"}, {"vacation_days", 25}})
                  .eq(u"id"_s, id)
                  .execute());
    // The answer lists the columns where the other device's value wins, so naming `last_name`
    // leads to "Berger" being stored. It must be set before the save, because the question is
    // asked while the save runs.
    world.editConflicts->answer = QStringList{u"last_name"_s};
    world.clearToasts();
    world.run(viewModel->saveTherapist());
    world.settle();

    // Three columns changed in all, but only the last name changed on both sides. The e-mail
    // differs only here and the vacation days only there, so both are merged without asking.
    ASSERT_EQ(world.editConflicts->questions.size(), 1u);
    const EditConflictQuestion& question = world.editConflicts->questions[0];
    EXPECT_TRUE(question.headline.startsWith(u"Dieser Therapeut wurde inzwischen auf einem anderen Gerät geändert: "_s));
    ASSERT_EQ(question.fields.size(), 1u) << "the e-mail only this device changed is no question";
    EXPECT_EQ(question.fields[0].label, u"Nachname"_s);
    EXPECT_EQ(question.fields[0].mine, u"Bergmann"_s);
    EXPECT_EQ(question.fields[0].theirs, u"Berger"_s);
    // The row is decrypted before the comparison, so the checks work on readable names and
    // addresses.
    const Row row = decryptEntityJson(u"therapist"_s, world.remoteTherapist(id));
    EXPECT_EQ(row["last_name"], "Berger") << "the value chosen";
    EXPECT_EQ(row["email"], "anna@praxis.de");
    EXPECT_EQ(row["vacation_days"], 25) << "the other device's days stay";
    EXPECT_FALSE(viewModel->state().editMode);
    // The page must also take over the value that won. If the field still showed "Bergmann", the
    // next save would bring the rejected name back.
    EXPECT_EQ(viewModel->controller(TherapistField::lastName)->text(), u"Berger"_s);
}

TEST(TherapistDetailEditing, GenderAndLiveUpdatesWhileEditing)
{
    struct Case {
        const char* stored;
        std::optional<GenderType> opened;
    };
    // The stored text must match a known gender value exactly. "weiblich" is not one of them, so
    // the page opens with no gender instead of failing.
    const Case cases[] = {{"female", GenderType::female}, {"weiblich", std::nullopt}, {"diverse", GenderType::diverse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TherapistDetailWorld world;
        const qint64 id = world.seedTherapist(Row{{"gender", c.stored}});
        auto viewModel = world.open(id);
        EXPECT_EQ(viewModel->state().gender, c.opened);
        // The gender is changed without entering edit mode, and the page is still expected to
        // report nothing unsaved.
        viewModel->updateGender(GenderType::male);
        EXPECT_FALSE(viewModel->hasUnsavedChanges()) << "the gender alone is no unsaved change";
    }

    // Typed text survives the echo of a write; fields the user left alone follow the stored row.
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"email", "anna@praxis.de"}});
    auto viewModel = world.open(id);
    viewModel->editTherapist();
    type(*viewModel, TherapistField::firstName, u"Annika"_s);
    viewModel->updateGender(GenderType::female);
    // One write touches three columns in different situations: the first name was edited here,
    // while the e-mail and the roles were not. The gender is not in the write, though the user has
    // just chosen one.
    world.run(world.entities.updateFields<Therapist>(
        id, Row{{"email", "berg@praxis.de"}, {"first_name", "Anne"}, {"roles", "heilpraktiker"}}));
    world.settle();
    EXPECT_EQ(viewModel->controller(TherapistField::firstName)->text(), u"Annika"_s);
    EXPECT_EQ(viewModel->controller(TherapistField::email)->text(), u"berg@praxis.de"_s);
    // The stored row has no gender, so a page that simply copied the row would lose the user's
    // choice.
    EXPECT_EQ(viewModel->state().gender, std::optional(GenderType::female));
    EXPECT_EQ(viewModel->state().roles, std::set<TherapistRole>{TherapistRole::heilpraktiker});

    // Discarding goes back to the row as it is now, not as it was when editing began. The field
    // went from "Anna" to the typed "Annika" and now shows "Anne", which arrived in between.
    viewModel->confirmDiscardUnsavedChanges();
    EXPECT_EQ(viewModel->controller(TherapistField::firstName)->text(), u"Anne"_s);
    EXPECT_FALSE(viewModel->state().editMode);
}

TEST(TherapistDetailEditing, OnlyZipWeekendsAndModeOfThePracticeNotify)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{});
    auto viewModel = world.open(id);
    int notified = 0;
    // Connected after the page has opened, so notifications from loading are not counted and the
    // counter starts at zero.
    QObject::connect(viewModel.get(), &TherapistDetailViewModel::changed, [&notified] { ++notified; });
    world.setOffice(false, 45); // the slot length only
    EXPECT_EQ(notified, 0);
    // The slot length stays at 45 and only the first argument changes, so the single notification
    // can be put down to the weekends.
    world.setOffice(true, 45);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(viewModel->showWeekends());
}

TEST(TherapistDetailRights, TherapistsManageThemselvesAndOnlyAdminsChangeRoles)
{
    TherapistDetailWorld world;
    const qint64 own = world.seedTherapist(Row{});
    const qint64 other = world.seedTherapist(Row{{"first_name", "Ben"}});
    world.useTherapistAccess(own);
    // No permission is granted, so what the therapist may do on their own page comes only from
    // being that therapist. The other page, opened under the same rights, is the counter-check.
    world.setRights({}, UserRole::therapist);
    auto ownPage = world.open(own);
    auto otherPage = world.open(other);
    EXPECT_TRUE(ownPage->canManageThisTherapist());
    EXPECT_TRUE(ownPage->canSeePersonalSections());
    EXPECT_FALSE(otherPage->canManageThisTherapist());
    EXPECT_FALSE(otherPage->canSeePersonalSections());
    // The refusal is silent: the call returns normally and leaves edit mode off. Callers have to
    // look at the state to learn whether editing began.
    otherPage->editTherapist();
    EXPECT_FALSE(otherPage->state().editMode);
    ownPage->editTherapist();
    EXPECT_TRUE(ownPage->state().editMode);

    world.useReceptionistAccess();
    // The permission to manage therapists is given, yet it is not enough to change the roles of a
    // saved therapist. The toggle leaves both the page's state and the stored row alone.
    world.setRights({OfficePermission::manageTherapists});
    auto saved = world.open(other);
    world.run(saved->toggleRole(TherapistRole::heilpraktiker, true));
    EXPECT_EQ(saved->state().roles, std::set<TherapistRole>{TherapistRole::physiotherapist});
    EXPECT_EQ(world.remoteTherapist(other)["roles"], "physiotherapist");
    // The same user may choose roles while creating a therapist. The new page starts with no role,
    // so the set holds just the one that was toggled.
    auto creating = world.open();
    world.run(creating->toggleRole(TherapistRole::heilpraktiker, true));
    EXPECT_EQ(creating->state().roles, std::set<TherapistRole>{TherapistRole::heilpraktiker});
}

TEST(TherapistDetailAssignments, RolesServiceBlocksAndTreatments)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"gender", "female"}});
    const qint64 massage = TherapistDetailWorld::idOf(
        world.seed(u"treatment"_s, Row{{"name", "Massage"}, {"office_id", world.officeA}, {"duration", 30}, {"without_therapist", false}}));
    // Both tables are loaded into the local store before the page opens, because the treatment was
    // seeded directly in the backend.
    world.run(world.entities.initialLoadFromRemote<Treatment>());
    world.run(world.links.initialLoadFromRemote<TherapistTreatment>());
    world.settle();
    auto viewModel = world.open(id);

    world.run(viewModel->toggleRole(TherapistRole::heilpraktiker, true));
    world.settle();
    EXPECT_EQ(world.remoteTherapist(id)["roles"], "physiotherapist,heilpraktiker");
    // Both roles are removed one after the other. Once the set is empty the column becomes null
    // and not an empty text.
    world.run(viewModel->toggleRole(TherapistRole::heilpraktiker, false));
    world.run(viewModel->toggleRole(TherapistRole::physiotherapist, false));
    world.settle();
    EXPECT_TRUE(world.remoteTherapist(id)["roles"].is_null()) << "no roles left";
    EXPECT_TRUE(viewModel->state().roles.empty());

    // The page changes its state before the write is answered. The planned failure therefore
    // leaves the role visible for the moment, alongside an error toast.
    world.controls.failNext(1, BackendError(u"boom"_s), {.kind = RequestKind::Table, .target = u"therapist"_s});
    world.run(viewModel->toggleRole(TherapistRole::sportTherapist, true));
    EXPECT_EQ(viewModel->state().roles, std::set<TherapistRole>{TherapistRole::sportTherapist}) << "not reverted at once";
    // The phone number has nothing to do with roles. Any write to the row will do, because the
    // live update it triggers carries the stored roles, which never received the failed one.
    world.run(world.entities.updateFields<Therapist>(id, Row{{"phone_number", "1"}}));
    world.settle();
    EXPECT_TRUE(viewModel->state().roles.empty()) << "the next live update restores the stored roles";

    // The assigned block ids are kept as text in the therapist's own row, while a treatment is
    // assigned through a row of its own in `therapist_treatment`.
    world.run(viewModel->toggleServiceBlock(7, true));
    world.settle();
    EXPECT_EQ(world.remoteTherapist(id)["service_block_ids"], "7");

    Treatment treatment;
    // The id ties the link to the seeded treatment, and the name is needed for the toast text.
    treatment.id = massage;
    treatment.name = u"Massage"_s;
    world.run(viewModel->onTreatmentToggle(treatment, true));
    world.settle();
    EXPECT_EQ(world.run(world.service.from(u"therapist_treatment"_s).select().list()).size(), 1u);
    // The list is in the order of the calls and complete, so it also shows that assigning the
    // service block and changing the phone number produced no message.
    EXPECT_EQ(world.shownToasts(),
              QStringList({u"info: Rolle zugewiesen: Heilpraktiker"_s, u"info: Rollen-Zuweisung aufgehoben: Heilpraktiker"_s,
                           u"info: Rollen-Zuweisung aufgehoben: Physiotherapeut"_s,
                           u"error: Rolle konnte nicht gespeichert werden."_s, u"info: Behandlung zugewiesen: Massage"_s}));

    // The right is taken away while the page is open, so it has to be checked at the time of the
    // toggle and not only when the page opens. The link row must survive the attempt to remove it.
    world.setRights({}, UserRole::receptionist);
    world.run(viewModel->onTreatmentToggle(treatment, false));
    world.settle();
    EXPECT_EQ(world.run(world.service.from(u"therapist_treatment"_s).select().list()).size(), 1u)
        << "nothing without the right";
}

TEST(TherapistDetailColor, NextFreeIndexNamesAndAdminOnlyWrites)
{
    struct Case {
        const char* name;
        std::vector<qint64> used;
        int want;
    };
    // The offered indices are 0 and 3 to 9. With 0 and 3 taken the next is 4, since 1 and 2 are
    // passed over. A therapist who has 1 takes nothing from the offer, so 0 is still free. When
    // all eight are taken, the choice starts again at 0.
    const Case cases[] = {
        {"0 and 3 used", {0, 3}, 4},
        {"0, 3 and 4 used", {0, 3, 4}, 5},
        {"all offered used", {0, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"petrol blocks nothing", {1}, 0},
        {"nobody", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TherapistWithDetails> existing;
        for (qint64 color : c.used) {
            TherapistWithDetails entry;
            entry.therapist.color = color;
            existing.push_back(entry);
        }
        EXPECT_EQ(TherapistDetailViewModel::getNextAvailableColorIndex(existing), c.want);
    }
    EXPECT_EQ(colorHexText(therapistColors(0)), u"#4FA571"_s);
    // Index 12 wraps to palette entry 2 for the colour, while its name keeps counting and reads
    // "Farbe 13". Index 5 is within the offered colours and has a name of its own.
    EXPECT_EQ(colorHexText(therapistColors(12)), u"#007AA4"_s);
    EXPECT_EQ(colorName(12), u"Farbe 13"_s);
    EXPECT_EQ(colorName(5), u"Rosé"_s);

    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"color", 0}});
    world.useReceptionistAccess();
    auto viewModel = world.open(id);
    world.run(viewModel->updateColor(therapistColors(4)));
    EXPECT_EQ(world.remoteTherapist(id)["color"], 0) << "only administrators change colours";
    // A default lock state counts as administrator access. Settling afterwards lets the open page
    // take over the new access before the same call is tried again.
    AppLockState admin;
    world.access.add(admin);
    world.settle();
    world.run(viewModel->updateColor(therapistColors(4)));
    EXPECT_EQ(world.remoteTherapist(id)["color"], 4);
    // One toast for two calls: the refused change says nothing, and only the stored one is
    // confirmed.
    EXPECT_EQ(world.shownToasts(), QStringList({u"info: Farbe geändert."_s}));
}

TEST(TherapistDetailFeed, EachPressStoresANewSecretThatIsNeverLogged)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"calendar_feed_token", ""}});
    auto viewModel = world.open(id);
    EXPECT_EQ(viewModel->calendarFeedUrl(), std::nullopt) << "an empty token is no feed";

    // The token is two version 4 UUIDs in a row, the first with hyphens and the second without.
    // That makes 36 + 32 = 68 characters, the length checked below.
    const QRegularExpression shape(
        u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"_s);
    QStringList tokens;
    // Two presses show that a further press replaces the stored token and that the URL follows the
    // new one. Each token is kept for the search through the logs.
    for (int press = 0; press < 2; ++press) {
        world.run(viewModel->generateCalendarFeedToken());
        world.settle();
        const QString token = QString::fromStdString(world.remoteTherapist(id)["calendar_feed_token"].get<std::string>());
        EXPECT_EQ(token.size(), 68);
        EXPECT_TRUE(shape.match(token).hasMatch()) << token.toStdString();
        EXPECT_EQ(viewModel->calendarFeedUrl(),
                  std::optional(world.client->functionUrl(u"calendar_feed/Lumrik-Termine.ics"_s) + u"?token="_s + token));
        tokens << token;
    }
    EXPECT_NE(tokens[0], tokens[1]);
    // The check of the new link failed, but the token is stored and the success toast is shown all
    // the same. The error is kept in the state next to the link.
    ASSERT_TRUE(viewModel->state().calendarFeedError);
    EXPECT_TRUE(viewModel->state().calendarFeedError->contains(u"(Kalender-Feed)"_s));
    EXPECT_EQ(world.shownToasts(), QStringList({u"info: Kalender-Feed-Link erstellt."_s, u"info: Kalender-Feed-Link erstellt."_s}));

    int probes = 0;
    // Goes through every logged request and looks for both tokens in its parameters and its
    // target. The same pass counts the `downloadUrl` requests, which are the checks made after
    // each press.
    for (const LoggedRequest& request : world.controls.requests()) {
        probes += request.operation == u"downloadUrl"_s ? 1 : 0;
        for (const QString& token : tokens)
            EXPECT_FALSE(QString::fromStdString(request.params.dump()).contains(token) || request.target.contains(token));
    }
    EXPECT_EQ(probes, 2) << "one check per token";
    for (const QString& token : tokens)
        EXPECT_FALSE(world.log.contains(token));

    world.clearToasts();
    // Disabling sets the column to null and also removes the error of the last check, since it
    // belonged to a link that no longer exists.
    world.run(viewModel->disableCalendarFeed());
    world.settle();
    EXPECT_TRUE(world.remoteTherapist(id)["calendar_feed_token"].is_null());
    EXPECT_EQ(viewModel->calendarFeedUrl(), std::nullopt);
    EXPECT_FALSE(viewModel->state().calendarFeedError);
    EXPECT_EQ(world.shownToasts(), QStringList({u"info: Kalender-Feed deaktiviert."_s}));
}

TEST(TherapistDetailPin, AsksAndStoresOnlyWhatWasTyped)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{});
    auto viewModel = world.open(id);
    // No answer has been queued yet, so the prompt comes back empty. That counts as cancelling:
    // nothing is stored and no message appears.
    world.run(viewModel->setTherapistPin());
    EXPECT_TRUE(world.storedPins.empty()) << "cancelled";
    EXPECT_TRUE(world.shownToasts().isEmpty());

    // The answers are used up one per prompt. The write is switched to failing between the two
    // calls, so the first PIN is saved and the second is not.
    world.pinAnswers = {u"4821"_s, u"5930"_s};
    world.run(viewModel->setTherapistPin());
    world.pinWriteSucceeds = false;
    world.run(viewModel->setTherapistPin());
    // Three prompts for two answers, because the cancelled call asked as well.
    EXPECT_EQ(world.pinPrompts, QStringList(3, u"PIN für Anna Berg"_s));
    // The list records attempts, so the second PIN is in it even though its write was reported as
    // failed.
    EXPECT_EQ(world.storedPins, (std::vector<std::pair<qint64, QString>>{{id, u"4821"_s}, {id, u"5930"_s}}));
    EXPECT_EQ(world.shownToasts(),
              QStringList({u"info: PIN für Anna Berg gespeichert."_s, u"error: PIN konnte nicht gespeichert werden."_s}));
}

// The therapist's picture from the picker: stored and said so, a file that cannot be read reported, and a
// pick the user cancelled passed over without a word.
TEST(TherapistDetailPicture, APickedPictureIsStoredAndACancelledPickSaysNothing)
{
    // Real JPEG data, encoded once and shared by the cases, so the upload has an actual picture to
    // work on.
    const QByteArray jpeg = media_test::encoded(media_test::noiseImage(30, 30), "jpeg");
    struct Case {
        const char* name;
        std::optional<PickedImageFile> picked;
        QStringList toasts;
        bool stored;
    };
    // Two kinds of nothing are kept apart. A file without bytes was picked but could not be read,
    // which is an error; no file at all means the user cancelled, which stays silent.
    const Case cases[] = {
        {"a picture", PickedImageFile{u"portrait.jpeg"_s, jpeg}, {u"info: Bild hochgeladen."_s}, true},
        {"a file that could not be read", PickedImageFile{u"portrait.jpeg"_s, std::nullopt},
         {u"error: Bild konnte nicht hochgeladen werden."_s}, false},
        {"nothing picked", std::nullopt, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that toasts and a stored picture from one case cannot
        // satisfy the checks of the next.
        TherapistDetailWorld world;
        const qint64 id = world.seedTherapist(Row{});
        auto viewModel = world.open(id);
        world.picker->next = c.picked;
        world.run(viewModel->pickAndUploadImage());
        EXPECT_EQ(world.shownToasts(), c.toasts);
        // Only whether an address was stored is checked, not which one. After a failed or
        // cancelled pick the column must not hold a text.
        EXPECT_EQ(world.remoteTherapist(id)["image_url"].is_string(), c.stored);
    }
}
