// A patient's complaints in the running program: the record's complaints tab shows the body map, a click
// opens the complaints page, "Erstellen" the create page; a stroke drawn with the mouse and "Rücken" typed
// are saved, listed on the page and drawn on the map. The map, the page and the create page are saved as
// pictures (tests/screenshots/ of the build).

#include <QLineEdit>
#include <QTest>

#include "app/data/services/complaints/complaint_service.h"
#include "app/data/entities/patient.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaint_card.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaints_screen.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/create_complaint_screen.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/office/screens/shared/body/complaint_entry_widget.h"
#include "app/ui/office/screens/shared/body/complaints_body_map.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;

namespace {

ComplaintsBodyMap* shownMap(QWidget* page)
{
    for (ComplaintsBodyMap* map : page->findChildren<ComplaintsBodyMap*>()) {
        if (map->isVisible())
            return map;
    }
    return nullptr;
}

// The points of all complaints the map draws.
qsizetype drawnPoints(ComplaintsBodyMap* map)
{
    return map && map->body() ? map->body()->points().size() : 0;
}

} // namespace

TEST(ComplaintsProgram, FromTheRecordsMapToANewComplaintAndBack)
{
    DemoPracticeProgram world(QSize(1400, 1000));
    const std::vector<Row> rows = world.await(world.service->from(u"patient"_s).select().list());
    ASSERT_FALSE(rows.empty());
    PatientWithDetails patient;
    patient.patient = Patient::fromJson(rows.front());
    ASSERT_TRUE(patient.patient.id);
    const qint64 patientId = *patient.patient.id;
    // One current complaint, so the map has a drawing to click on.
    ASSERT_TRUE(world.await(getIt().get<ComplaintService>().create(
        patient.patient.officeId, patientId, u"Nacken"_s, u"1–3 Monate"_s, 4, {u"ziehend"_s},
        PainAreaStrokeMapper::drawingFromPoints({QPointF(0.22, 0.12), QPointF(0.28, 0.13)}))));

    world.router().push(PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(patient)}));
    world.settle();
    auto* record = world.top<PatientDetailScreen>();
    ASSERT_NE(record, nullptr);
    int complaintsTab = -1;
    for (size_t i = 0; i < record->tabs().size(); ++i) {
        if (record->tabs()[i].tab == patient_detail::PatientTab::beschwerden)
            complaintsTab = int(i);
    }
    ASSERT_GE(complaintsTab, 0);
    record->selectTab(complaintsTab);
    world.settle();
    ComplaintsBodyMap* map = shownMap(record);
    ASSERT_NE(map, nullptr);
    ASSERT_FALSE(map->isEmpty());
    const qsizetype pointsBefore = drawnPoints(map);
    EXPECT_GE(pointsBefore, 2);
    world.save(u"complaints_body_map.png"_s);

    // A click on the map opens the complaints page.
    QTest::mouseClick(map->body(), Qt::LeftButton, {}, QPoint(20, 20));
    world.settle();
    auto* complaints = world.top<ComplaintsScreen>();
    ASSERT_NE(complaints, nullptr);
    EXPECT_EQ(complaints->viewModel().state().patientId, patientId);
    EXPECT_NE(complaints->patientHeader(), nullptr);
    EXPECT_FALSE(complaints->currentList()->cards().isEmpty());

    // "Erstellen" opens the create page.
    if (!DemoPracticeProgram::click(complaints, u"Erstellen"_s))
        complaints->detail()->options().primary.onPressed();
    world.settle();
    auto* create = world.top<CreateComplaintScreen>();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->detail()->title(), u"Beschwerde erstellen"_s);

    // A stroke across the lower back of the back view, and the description typed.
    BodyWidget* body = create->entryWidget()->body();
    body->window()->activateWindow();
    const qreal width = BodyWidget::widthFor(500);
    const QPoint from(int(0.70 * width), 200);
    const QPoint to(int(0.80 * width), 200);
    QTest::mousePress(body, Qt::LeftButton, {}, from);
    for (int x = from.x(); x <= to.x(); x += 6)
        QTest::mouseMove(body, QPoint(x, 200));
    QTest::mouseRelease(body, Qt::LeftButton, {}, to);
    world.settle();
    EXPECT_GE(create->viewModel().state().entry.bodyPoints.size(), 3);
    EXPECT_EQ(create->entryWidget()->placeText(), u"Stelle am Körper markiert"_s);
    QLineEdit* description = create->entryWidget()->findChild<QLineEdit*>();
    ASSERT_NE(description, nullptr);
    // Key by key; the umlaut goes as text (QTest's ASCII keys have none).
    description->setFocus();
    for (const QChar c : u"Rücken"_s)
        QTest::sendKeyEvent(QTest::Click, description, Qt::Key_unknown, QString(c), Qt::NoModifier);
    world.settle();
    world.save(u"create_complaint.png"_s);

    if (!DemoPracticeProgram::click(create, u"Speichern"_s))
        create->detail()->options().primary.onPressed();
    world.settle();
    auto* back = world.top<ComplaintsScreen>();
    ASSERT_EQ(back, complaints) << "the create page closed";
    bool listed = false;
    for (ComplaintCard* card : complaints->currentList()->cards())
        listed = listed || card->complaint().description == u"Rücken"_s;
    EXPECT_TRUE(listed);
    world.save(u"complaints_page.png"_s);

    // Back on the record the map draws the new stroke too.
    world.router().pop();
    world.settle();
    ASSERT_EQ(world.top<PatientDetailScreen>(), record);
    map = shownMap(record);
    ASSERT_NE(map, nullptr);
    EXPECT_GT(drawnPoints(map), pointsBefore + 2);
}
