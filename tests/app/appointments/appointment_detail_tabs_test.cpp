// The record's widgets the appointment page shows in its tabs: the complaints map's texts and hit test,
// the other appointments without a prescription, the prescription's appointments card and the pictures.

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "app/data/entities/pain_area_stroke_mapper.h"
#include "app/ui/office/screens/appointments/detail/other_appointments_tab.h"
#include "app/ui/office/screens/patients/complaints/body_widget.h"
#include "app/ui/office/screens/patients/complaints/complaints_body_map.h"
#include "app/ui/office/screens/patients/detail/patient_images_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointment_rows.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"
#include "app/ui/office/screens/patients/questionnaire/anamnese_section.h"
#include "platform/async/detach.h"
#include "tests/support/event_loop.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;

namespace {

DateTime tabsMay(int day, int hour)
{
    return DateTime::local(2025, 5, day, hour, 0);
}

Complaint complaint(const QString& description, BodyWidget::Points points, bool completed = false)
{
    Complaint c;
    c.description = description;
    c.isCompleted = completed;
    c.data = PainAreaStrokeMapper::drawingFromPoints(points);
    return c;
}

Appointment appointment(qint64 id, const DateTime& start, const QString& status = u"planned"_s, bool deleted = false)
{
    Appointment a;
    a.id = id;
    a.start = start;
    a.end = start.add(std::chrono::minutes(30));
    a.status = status;
    a.deleted = deleted;
    return a;
}

} // namespace

TEST(ComplaintsBodyMapTexts, SubtitleAndSummary)
{
    const auto open = complaint(u"Rücken"_s, {});
    const auto done = complaint(u"Knie"_s, {}, true);
    EXPECT_EQ(ComplaintsBodyMap::subtitleFor({open}), u"1 aktive Beschwerde"_s);
    EXPECT_EQ(ComplaintsBodyMap::subtitleFor({open, open, open, done, done}), u"3 aktive Beschwerden · 2 abgeschlossen"_s);
    EXPECT_EQ(ComplaintsBodyMap::subtitleFor({done}), u"1 abgeschlossen"_s);
    Complaint described = open;
    described.complaintDuration = u"3 Wochen"_s;
    EXPECT_EQ(complaintSummaryLine(described), u"Rücken · seit 3 Wochen"_s);
    EXPECT_EQ(complaintSummaryLine(complaint(QString(), {})), u"Ohne Beschreibung"_s);
}

TEST(ComplaintsBodyMapTexts, HitsLieWithin22PixelsOfAStroke)
{
    const qreal width = BodyWidget::widthFor(ComplaintsBodyMap::kMapHeight);
    // A horizontal stroke at y = 100 from x = 50 to 150 (pixels of the 500-high map).
    const auto stroke = complaint(u"Schulter"_s, {QPointF(50 / width, 0.2), QPointF(150 / width, 0.2)});
    const auto dot = complaint(u"Punkt"_s, {QPointF(100 / width, 0.2)});
    const auto completed = complaint(u"Alt"_s, {QPointF(50 / width, 0.2), QPointF(150 / width, 0.2)}, true);
    const std::vector<Complaint> all{stroke, dot, completed};
    struct Case {
        const char* name;
        QPointF at;
        size_t hits;
    };
    const Case cases[] = {
        {"on the stroke", QPointF(100, 100), 1},
        {"22 below", QPointF(100, 122), 1},
        {"22.1 below", QPointF(100, 122.1), 0},
        {"left of the box", QPointF(-1, 100), 0},
        {"below the box", QPointF(100, 501), 0},
        {"beyond the width", QPointF(width + 0.1, 100), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComplaintsBodyMap::complaintsAt(all, c.at).size(), c.hits);
    }
}

TEST(ComplaintsBodyMapView, OnlyCompletedComplaintsShowTheEmptyText)
{
    lumrik::test::KitWindow window;
    auto* map = window.add(new ComplaintsBodyMap({complaint(u"Knie"_s, {}, true)}, {}, 1));
    window.show();
    EXPECT_TRUE(map->isEmpty());
    std::vector<qint64> opened;
    lumrik::test::KitWindow big(800, 1000);
    auto* drawn = big.add(new ComplaintsBodyMap({complaint(u"Knie"_s, {QPointF(0.2, 0.8), QPointF(0.25, 0.85)})}, {}, 7,
                                                   [&](qint64 patient) { opened.push_back(patient); }));
    big.show();
    ASSERT_FALSE(drawn->isEmpty());
    EXPECT_EQ(drawn->body()->height(), 500);
    QTest::mouseClick(drawn->body(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<qint64>{7});
}

TEST(OtherAppointments, SortedWithoutDeletedAndTappableOnlyForALivingPatient)
{
    AppointmentWithDetails shown;
    shown.appointment = appointment(2, tabsMay(20, 9));
    shown.therapist.firstName = u"Anna"_s;
    shown.patient.firstName = u"Mia"_s;
    shown.patientHasUnsignedDocuments = true;
    shown.isFirstAppointment = true;
    PrescriptionWithDetails orphan;
    orphan.appointments = {appointment(3, tabsMay(22, 9)), shown.appointment, appointment(1, tabsMay(12, 9), u"canceledByOffice"_s),
                           appointment(4, tabsMay(10, 9), u"planned"_s, true)};
    int overviews = 0;
    std::vector<AppointmentWithDetails> opened;
    OtherAppointmentsTab tab(shown, orphan,
                             {.showOverview = [&] { ++overviews; },
                              .openAppointment = [&](const AppointmentWithDetails& e) { opened.push_back(e); }});
    ASSERT_NE(tab.rows(), nullptr);
    const auto& rows = tab.rows()->rowsModel()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry.appointment.id, 1);
    EXPECT_TRUE(rows[0].cancelled);
    EXPECT_TRUE(rows[1].current);
    tab.rows()->tapRow(1);
    EXPECT_EQ(overviews, 1);
    tab.rows()->tapRow(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].appointment.id, 3);
    EXPECT_EQ(opened[0].therapist.firstName, u"Anna"_s);
    EXPECT_TRUE(opened[0].patientHasUnsignedDocuments);
    EXPECT_FALSE(opened[0].isFirstAppointment);

    shown.patient.deleted = true;
    OtherAppointmentsTab deleted(shown, orphan, {.showOverview = [&] { ++overviews; }});
    deleted.rows()->tapRow(1);
    EXPECT_EQ(overviews, 1);
    EXPECT_TRUE(OtherAppointmentsTab(shown, PrescriptionWithDetails{}, {}).isEmpty());
}

TEST(AppointmentsSectionCounts, HintCountsWhatIsMissing)
{
    FakeClock clock(tabsMay(15, 12).microsecondsSinceEpoch());
    Prescription prescription;
    prescription.numberOfAppointments = 10;
    std::vector<AppointmentWithDetails> active;
    for (int day = 1; day <= 9; ++day) {
        AppointmentWithDetails entry;
        entry.appointment = appointment(day, tabsMay(day + 20, 9), u"planned"_s);
        active.push_back(entry);
    }
    const AppointmentsSectionCounts counts = AppointmentsSection::countsFor(prescription, active, clock);
    EXPECT_EQ(counts.total(), 1);
    EXPECT_EQ(counts.hint(), u"1 Termin noch nicht geplant"_s);
    prescription.manuallyBillable = true;
    EXPECT_EQ(AppointmentsSection::countsFor(prescription, active, clock).total(), 0);
    active[0].appointment.start = tabsMay(1, 9);
    active[0].appointment.end = tabsMay(1, 10);
    active[1].appointment = appointment(2, tabsMay(2, 9), u"completed"_s);
    EXPECT_EQ(AppointmentsSection::countsFor(prescription, active, clock).hint(),
              u"1 Termin ohne Status · 2 Termine ohne Bericht"_s);
}

TEST(PatientImages, TilesOpenTheirIndexAndTheEmptyTextsTellWhy)
{
    EXPECT_EQ(PatientImagesSection(std::nullopt, {}, false, false, {}).emptyText(), u"Bitte zuerst den Patienten speichern."_s);
    EXPECT_EQ(PatientImagesSection(1, {}, false, false, {}).emptyText(),
              u"Noch keine Bilder, Videos oder Dokumente vorhanden."_s);
    EXPECT_EQ(PatientImagesSection::columnsFor(899), 3);
    EXPECT_EQ(PatientImagesSection::columnsFor(900), 4);
    EXPECT_EQ(PatientImagesSection::columnsFor(599), 2);
    std::vector<int> opened;
    PatientImagesSection section(1, {PatientImage{}, PatientImage{}}, false, false, [&](int index) { opened.push_back(index); });
    ASSERT_EQ(section.tiles().size(), 2u);
    section.tiles()[1]->click();
    EXPECT_EQ(opened, std::vector<int>{1});
}

namespace {

PatientSignature anamnese(Row data, const DateTime& signedAt, bool deleted = false)
{
    PatientSignature signature;
    signature.documentType = u"anamnese"_s;
    signature.proposedData = std::move(data);
    signature.signedAt = signedAt;
    signature.deleted = deleted;
    return signature;
}

QCoro::Task<bool> answerWith(bool result)
{
    co_return result;
}

} // namespace

TEST(AnamneseCard, ReadsTheNewestLiveRecord)
{
    const std::vector<PatientSignature> records{
        anamnese(Row{{"occupation", "Alt"}}, tabsMay(1, 9)),
        anamnese(Row{{"occupation", " Lehrerin "}, {"conditions", Row::array({" Asthma ", "", "Rücken"})}}, tabsMay(3, 9)),
        anamnese(Row{{"occupation", "Gelöscht"}}, tabsMay(5, 9), true),
    };
    AnamneseSection card({.signatures = records});
    const auto answers = card.shownAnswers();
    ASSERT_EQ(answers.size(), 5);
    EXPECT_EQ(answers[0], (std::pair<QString, QString>{u"Beruf"_s, u"Lehrerin"_s}));
    EXPECT_EQ(answers[3], (std::pair<QString, QString>{u"Vorerkrankungen"_s, u"Asthma, Rücken"_s}));
    EXPECT_FALSE(AnamneseSection::latestAnamneseData({}));

    struct Case {
        Row value;
        QString type;
        QString want;
    };
    const Case cases[] = {
        {true, u"yesno"_s, u"Ja"_s},      {false, u"yesno"_s, u"Nein"_s},          {"ja", u"yesno"_s, QString()},
        {Row(), u"text"_s, QString()},    {Row::array({" a ", "", "b"}), u"multiselect"_s, u"a, , b"_s},
        {" frei ", u"text"_s, u"frei"_s}, {"2025-03-01", u"date"_s, u"2025-03-01"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnamneseSection::formatValue(c.value, c.type), c.want) << c.value.dump();
}

TEST(AnamneseCard, ACorrectionKeepsOtherKeysAndOnlyAStoredOneLeavesTheEditView)
{
    const Row stored{{"form_name", "Praxisbogen"},
                     {"custom_fields", Row::array({Row{{"id", "q1"}, {"label", "Schmerzen seit"}, {"type", "textarea"}, {"value", "März"}},
                                                   Row{{"label", "Operiert"}, {"type", "yesno"}, {"value", false}},
                                                   Row{{"id", "d"}, {"label", "Unfalltag"}, {"type", "date"}, {"value", "2025-01-02"}}})}};
    std::vector<Row> saved;
    bool answer = false;
    AnamneseSection card({.signatures = {anamnese(stored, tabsMay(2, 9))},
                          .save = [&](Row answers) {
                              saved.push_back(answers);
                              return answerWith(answer);
                          }});
    card.enterEdit();
    ASSERT_TRUE(card.isEditing());
    auto* text = qobject_cast<QPlainTextEdit*>(card.editorFor(u"q1"_s));
    ASSERT_NE(text, nullptr);
    text->setPlainText(u" Februar "_s);
    auto* toggle = qobject_cast<QAbstractButton*>(card.editorFor(u"field_1"_s));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    lumrik::test::drainEvents();
    const Row collected = card.collectEditedData();
    EXPECT_EQ(collected["form_name"], "Praxisbogen");
    EXPECT_EQ(collected["custom_fields"][0]["value"], "Februar");
    EXPECT_EQ(collected["custom_fields"][1]["value"], true);
    EXPECT_EQ(collected["custom_fields"][2]["value"], "2025-01-02") << "kept as stored";

    detach(card.save());
    EXPECT_TRUE(card.isEditing()) << "a failed save keeps what was typed";
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(card.editorFor(u"q1"_s))->toPlainText(), u" Februar "_s);
    answer = true;
    detach(card.save());
    EXPECT_FALSE(card.isEditing());
    EXPECT_EQ(saved.size(), 2u);
}

TEST(AnamneseCard, FixedQuestionsCollectConditionsAsAList)
{
    AnamneseSection card({.signatures = {}, .save = [](Row) { return answerWith(true); }});
    card.enterEdit();
    qobject_cast<QLineEdit*>(card.editorFor(u"conditions"_s))->setText(u" Asthma, , Rücken "_s);
    qobject_cast<QLineEdit*>(card.editorFor(u"occupation"_s))->setText(u" Tischler "_s);
    const Row collected = card.collectEditedData();
    EXPECT_EQ(collected["conditions"], Row::array({"Asthma", "Rücken"}));
    EXPECT_EQ(collected["occupation"], "Tischler");
    EXPECT_EQ(collected["activity_level"], "");
}
