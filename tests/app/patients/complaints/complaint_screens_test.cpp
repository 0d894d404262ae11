// The complaints page and the create-complaint page against the embedded backend and the local mirror:
// what is written, what the tabs, the title and the map show, and the toasts.

#include <algorithm>

#include <gtest/gtest.h>

#include <QTest>

#include "app/data/entities/complaint_mapper.h"
#include "app/data/services/complaints/complaint_service_impl.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaint_card.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaints_screen.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaints_view_model.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/create_complaint_view_model.h"
#include "app/ui/office/screens/shared/body/complaints_body_map.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// A coroutine of its own with the id as parameter: the id is copied into the coroutine's frame and
// stays valid even when the lambda that called it is gone.
QCoro::Task<qint64> officeIdOf(qint64 id)
{
    co_return id;
}

// Runs a task that answers nothing.
QCoro::Task<bool> done(QCoro::Task<void> task)
{
    // Waits for the work to finish and then answers true, so run() has a value to return as with
    // the other tasks.
    co_await task;
    co_return true;
}

// Adds to the sync world what the complaint pages need: the local table, the real service over it,
// recorded toasts and one patient. The members are built in the order they are written, and the
// service needs the dao, so the dao has to stay first.
struct ComplaintsWorld : sync_test::SyncWorld {
    std::shared_ptr<ComplaintDao> dao = sync_test::daoOf(database.db, &AppDatabase::complaintDao);
    std::shared_ptr<ComplaintServiceImpl> complaints =
        std::make_shared<ComplaintServiceImpl>(client, dao, clock, sync_test::unowned(entities));
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    qint64 patientId = 0;

    ComplaintsWorld()
    {
        // The backend assigns the id, so it is read from the row that comes back.
        patientId = seed(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", officeA}})[0]["id"]
                        .get<qint64>();
        // Drops what the seeding logged, so a test begins with an empty log.
        log.clear();
    }

    std::unique_ptr<CreateComplaintViewModel> createPage()
    {
        const qint64 office = officeA;
        // The office id is copied into the lambda, which the view model may call at any time
        // later. Each page gets its own input but shares the service and the toasts of this world.
        return std::make_unique<CreateComplaintViewModel>(
            CreateComplaintViewModel::Dependencies{
                .complaints = complaints, .getOfficeId = [office] { return officeIdOf(office); }, .toasts = toasts},
            patientId);
    }
    // Creates a complaint through the real service, so it reaches both the backend and the local
    // mirror. Pain level 4 and the character "dumpf" are fixed, and the card texts checked later
    // contain them.
    Complaint add(const QString& description, PainAreaStrokeMapper::Points points, const QString& duration = {})
    {
        const std::optional<Complaint> created =
            run(complaints->create(officeA, patientId, description, duration, 4, {u"dumpf"_s},
                                   PainAreaStrokeMapper::drawingFromPoints(points)));
        EXPECT_TRUE(created);
        // One second passes after each complaint, so two of them never share a creation time and
        // "newest first" has a definite order.
        clock.advanceMicros(1'000'000);
        // A failed creation is already recorded by the expectation above. The empty complaint only
        // lets the test run on.
        return created.value_or(Complaint{});
    }
    // What the backend holds, as opposed to local() below, which reads the mirror. Comparing both
    // shows whether a write reached each side.
    std::vector<Row> backendRows() { return rowsOf(u"pain_areas"_s); }
    // Takes the first value of the live query, a snapshot of the moment of the call.
    std::vector<Complaint> local() { return lumrik::test::firstValue(dao->observeByPatientId(patientId)); }
};

// Keeps the order of the list, so comparing the result also checks the sorting.
QStringList descriptions(const std::vector<Complaint>& complaints)
{
    QStringList found;
    for (const Complaint& complaint : complaints)
        found << complaint.description;
    return found;
}

} // namespace

TEST(CreateComplaint, SaveNeedsADescriptionOrADrawingAndWritesOnce)
{
    ComplaintsWorld world;
    std::unique_ptr<CreateComplaintViewModel> page = world.createPage();

    // Neither text (blanks only) nor drawing: the toast, nothing written.
    page->description()->setText(u"   "_s);
    EXPECT_FALSE(world.run(page->save()));
    // The whole list is compared, so exactly one toast may have appeared.
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Bitte Beschreibung oder Beschwerde angeben."_s});
    EXPECT_TRUE(world.backendRows().empty());
    EXPECT_FALSE(page->state().isSaving);

    // The entry's updates, then only a drawing: saved with an empty description.
    page->updatePainLevel(6.5);
    EXPECT_EQ(page->state().entry.painLevel, 7) << "halves away from zero";
    page->updatePainLevel(2.4);
    EXPECT_EQ(page->state().entry.painLevel, 2);
    // "stechend" is switched on and off again, so only "dumpf" is left to be saved.
    page->togglePainCharacter(u"stechend"_s);
    page->togglePainCharacter(u"dumpf"_s);
    page->togglePainCharacter(u"stechend"_s);
    page->updateDuration(u"1–4 Wochen"_s);
    page->updateOperated(true);
    page->addBodyPoint(QPointF(0.2, 0.3));
    page->addBodyPoint(QPointF(0.25, 0.3));
    // The null ends the first stroke. The four entries are two points, this end and one point of a
    // second stroke that is left open.
    page->addBodyPoint(std::nullopt);
    page->addBodyPoint(QPointF(0.7, 0.4));
    EXPECT_EQ(page->state().entry.bodyPoints.size(), 4);

    // Two saves started at once write one row.
    QCoro::Task<bool> first = page->save();
    QCoro::Task<bool> second = page->save();
    EXPECT_FALSE(world.run(std::move(second)));
    EXPECT_TRUE(world.run(std::move(first)));
    const std::vector<Row> rows = world.backendRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(page->state().isSaving) << "the page closes; saving stays set";
    const std::vector<Complaint> local = world.local();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].description, QString());
    EXPECT_EQ(local[0].painLevel, 2);
    EXPECT_EQ(local[0].painCharacter, QStringList{u"dumpf"_s});
    EXPECT_EQ(local[0].complaintDuration, u"1–4 Wochen"_s);
    EXPECT_TRUE(local[0].operated);
    // The null turns into the border between two strokes, and the open stroke of one point is
    // kept. The text is compared exactly, so the order of the keys and the form of the numbers
    // count as well.
    EXPECT_EQ(local[0].data.dump(),
              R"({"v":1,"strokeWidth":18,"strokes":[[{"x":0.2,"y":0.3},{"x":0.25,"y":0.3}],[{"x":0.7,"y":0.4}]]})");
    EXPECT_EQ(world.toasts->shown.back(), u"info: Beschwerde gespeichert."_s);
}

TEST(CreateComplaint, AFailedSaveKeepsTheInputForAnotherTry)
{
    ComplaintsWorld world;
    std::unique_ptr<CreateComplaintViewModel> page = world.createPage();
    page->description()->setText(u"  Rücken  "_s);
    // Only the next request to this table fails. Other requests are untouched, and the second save
    // below gets through.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"pain_areas"_s});
    EXPECT_FALSE(world.run(page->save()));
    EXPECT_EQ(world.toasts->shown.back(), u"error: Speichern fehlgeschlagen."_s);
    // Unlike after a success, the flag is cleared, because a page that still counts as saving
    // would refuse the next try.
    EXPECT_FALSE(page->state().isSaving);
    // The mirror is not written ahead of the backend, so a refused save leaves no local complaint
    // behind.
    EXPECT_TRUE(world.local().empty());

    EXPECT_TRUE(world.run(page->save()));
    ASSERT_EQ(world.local().size(), 1u);
    EXPECT_EQ(world.local()[0].description, u"Rücken"_s) << "trimmed";
}

TEST(ComplaintsPage, TabsFollowTheLiveListAndTogglingToasts)
{
    ComplaintsWorld world;
    // The knee is added first and is therefore the older of the two, which puts it second in the
    // list.
    const Complaint knee = world.add(u"Knie"_s, {QPointF(0.2, 0.8), QPointF(0.22, 0.85)}, u"< 1 Woche"_s);
    const Complaint back = world.add(u"Rücken"_s, {QPointF(0.25, 0.3), QPointF(0.3, 0.3)});
    // Both subjects are captured by reference below and are declared before the view model, so
    // that they outlive it. The patient starts out unknown and arrives later in the test.
    BehaviorSubject<std::optional<PatientWithDetails>> patient{std::optional<PatientWithDetails>()};
    BehaviorSubject<bool> single{false};
    auto vm = std::make_shared<ComplaintsViewModel>(
        ComplaintsViewModel::Dependencies{.complaints = world.complaints,
                                          .observePatient = [&patient](qint64) { return Stream<std::optional<PatientWithDetails>>(patient); },
                                          .observeIsSingleTherapistPractice = [&single] { return Stream<bool>(single); },
                                          .toasts = world.toasts},
        world.patientId);
    KitWindow window(1200, 900);
    qint64 createdFor = 0;
    auto* screen = window.add(new ComplaintsScreen(vm, {.createComplaint = [&createdFor](qint64 id) { createdFor = id; }}));
    window.show();
    KitWindow::settle();

    // Without the patient: the plain title and no header.
    EXPECT_EQ(screen->detail()->title(), u"Beschwerden"_s);
    EXPECT_EQ(screen->patientHeader(), nullptr);
    EXPECT_EQ(screen->detail()->id(), u"complaints-%1"_s.arg(world.patientId));
    EXPECT_EQ(descriptions(vm->complaintsWhere(false)), (QStringList{u"Rücken"_s, u"Knie"_s})) << "newest first";
    // One card for each open complaint; the one with a drawing also has a small preview of it.
    ASSERT_EQ(screen->currentList()->cards().size(), 2);
    EXPECT_NE(screen->currentList()->cards()[0]->preview(), nullptr);
    EXPECT_EQ(ComplaintCard::lines(knee),
              (QStringList{u"Knie"_s, u"Seit: < 1 Woche"_s, u"Schmerzstärke: 4/10"_s, u"dumpf"_s}));
    // With nothing completed the other tab shows its empty text, which has to disappear once a
    // card moves there.
    ASSERT_NE(screen->completedList()->emptyText(), nullptr);

    PatientWithDetails erika;
    erika.patient.id = world.patientId;
    erika.patient.firstName = u"Erika"_s;
    erika.patient.lastName = u"Muster"_s;
    // The patient comes through the stream while the screen is open, and title and header have to
    // follow without reopening it.
    patient.add(erika);
    KitWindow::settle();
    EXPECT_EQ(screen->detail()->title(), u"Erika Musters Beschwerden"_s);
    ASSERT_NE(screen->patientHeader(), nullptr);

    // Completing moves the card to the other tab through the live list.
    world.run(done(vm->toggleCompleted(knee)));
    KitWindow::settle();
    EXPECT_EQ(world.toasts->shown.back(), u"info: Beschwerde abgeschlossen."_s);
    EXPECT_EQ(descriptions(vm->complaintsWhere(false)), QStringList{u"Rücken"_s});
    EXPECT_EQ(descriptions(vm->complaintsWhere(true)), QStringList{u"Knie"_s});
    ASSERT_EQ(screen->completedList()->cards().size(), 1);
    EXPECT_EQ(screen->completedList()->emptyText(), nullptr);
    // Taken from the live list, because the local copy knee still holds the state from before it
    // was completed.
    world.run(done(vm->toggleCompleted(vm->complaintsWhere(true)[0])));
    KitWindow::settle();
    EXPECT_EQ(world.toasts->shown.back(), u"info: Beschwerde wieder aktiviert."_s);
    EXPECT_EQ(vm->complaintsWhere(true).size(), 0u);

    // A refused write: the error toast, the list unchanged.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"pain_areas"_s});
    world.run(done(vm->toggleCompleted(back)));
    KitWindow::settle();
    EXPECT_EQ(world.toasts->shown.back(), u"error: Beschwerde konnte nicht aktualisiert werden."_s);
    // Both complaints are open at this point, since the knee was activated again before.
    EXPECT_EQ(vm->complaintsWhere(false).size(), 2u);

    // Deleting removes it from both tabs and from the map.
    world.run(done(vm->deleteComplaint(back)));
    KitWindow::settle();
    EXPECT_EQ(world.toasts->shown.back(), u"info: Beschwerde gelöscht."_s);
    EXPECT_EQ(descriptions(vm->state().complaints), QStringList{u"Knie"_s});
    EXPECT_EQ(ComplaintsBodyMap::subtitleFor(vm->state().complaints), u"1 aktive Beschwerde"_s);
    ComplaintsBodyMap map(vm->state().complaints, {}, world.patientId);
    ASSERT_FALSE(map.isEmpty());
    // Only the knee is left, so the map's points are exactly the knee's, with nothing remaining of
    // the deleted stroke.
    EXPECT_EQ(map.body()->points(), ComplaintMapper::toNormalizedPoints(knee));
    // x 0.275 is the middle between 0.25 and 0.3, and 150 is 0.3 of the height of 500: the very
    // centre of the deleted stroke, where nothing may be hit any more.
    EXPECT_TRUE(ComplaintsBodyMap::complaintsAt(vm->state().complaints, QPointF(0.275 * BodyWidget::widthFor(500), 150)).empty());
    world.run(done(vm->deleteComplaint(Complaint{})));
    EXPECT_EQ(world.toasts->shown.back(), u"info: Beschwerde gelöscht."_s) << "no id: nothing happens";

    // "Erstellen" opens the create page for the patient.
    screen->detail()->options().primary.onPressed();
    EXPECT_EQ(createdFor, world.patientId);
}

TEST(ComplaintsPage, SingleTherapistFlagNotifiesOnlyOnChange)
{
    ComplaintsWorld world;
    BehaviorSubject<bool> single{false};
    // The patient stream is left out here, and the view model has to work without it.
    ComplaintsViewModel vm({.complaints = world.complaints,
                            .observeIsSingleTherapistPractice = [&single] { return Stream<bool>(single); },
                            .toasts = world.toasts},
                           world.patientId);
    // The flag's first value is delivered before counting begins, so it is not taken for a change.
    KitWindow::settle();
    int notified = 0;
    QObject::connect(&vm, &ViewModelBase::changed, [&notified] { ++notified; });
    // The subject passes on the same value again, and the view model has to recognise that nothing
    // changed. Otherwise every repeat would redraw the page.
    single.add(false);
    KitWindow::settle();
    EXPECT_EQ(notified, 0);
    single.add(true);
    KitWindow::settle();
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(vm.isSingleTherapistPractice());
}

TEST(ComplaintsMapHover, TheTooltipFollowsThePointerAndGoesOnLeaving)
{
    Complaint back;
    back.id = 1;
    back.description = u"Rücken"_s;
    back.complaintDuration = u"1–4 Wochen"_s;
    // One stroke from x 0.2 to 0.3 at y 0.3. No backend is needed, since the map works from the
    // complaint alone.
    back.data = PainAreaStrokeMapper::drawingFromPoints({QPointF(0.2, 0.3), QPointF(0.3, 0.3)});
    KitWindow window(900, 800);
    auto* map = window.add(new ComplaintsBodyMap({back}, {}, 1));
    window.show();
    ASSERT_FALSE(map->isEmpty());
    // The middle of that stroke in pixels: x is 0.25 of the width, y is 0.3 * 500 = 150.
    const QPoint onStroke(int(0.25 * BodyWidget::widthFor(500)), 150);

    QTest::mouseMove(map->body(), onStroke);
    KitWindow::settle();
    ASSERT_NE(map->tooltip(), nullptr);
    EXPECT_EQ(map->tooltip()->lines(), QStringList{u"Rücken · seit 1–4 Wochen"_s});
    EXPECT_EQ(map->tooltip()->parentWidget(), map->window()) << "an overlay of the window";

    // Away from the stroke, then leaving: no tooltip.
    QTest::mouseMove(map->body(), QPoint(5, 480));
    KitWindow::settle();
    EXPECT_EQ(map->tooltip(), nullptr);
    // Back onto the stroke, so that there is a tooltip for the leaving to remove. It also shows
    // that one can come back after it was hidden.
    QTest::mouseMove(map->body(), onStroke);
    KitWindow::settle();
    ASSERT_NE(map->tooltip(), nullptr);
    QEvent leave(QEvent::Leave);
    // The leave event is sent by hand, so the test does not depend on the real pointer. sendEvent
    // delivers at once and does not take ownership, which is why an event on the stack will do.
    QApplication::sendEvent(map->body(), &leave);
    KitWindow::settle();
    EXPECT_EQ(map->tooltip(), nullptr);
}
