// The prescription record's billing actions and the back-side card on the shown screen: the mark-billable
// step with its problems and questions, cancelling future appointments, the print action, and the card's
// abort row and buttons.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_back_side_section.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/utils/date_time_formatting.h"
#include "tests/app/prescriptions/record/prescription_record_world.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// A statutory prescription for `prescribed` appointments; Mia gets a full address unless `address` is false.
PrescriptionWithDetails billingPrescription(RecordWorld& world, qint64 prescribed, bool address = true)
{
    if (address) {
        world.mia.street = u"Hauptstraße"_s;
        world.mia.zip = u"10115"_s;
        world.mia.city = u"Berlin"_s;
        world.run(world.entities.update<Patient>(world.mia));
    }
    PrescriptionWithDetails details = world.savedPrescription();
    details.prescription.numberOfAppointments = prescribed;
    world.run(world.entities.update<Prescription>(details.prescription));
    world.settleAll();
    return details;
}

Appointment billingAppointment(RecordWorld& world, const Prescription& prescription, int daysFromNow,
                               const QString& status, std::optional<QString> report)
{
    ++world.appointmentsAdded;
    Appointment appointment = world.addAppointment(
        *world.mia.id, *world.tina.id,
        world.now().add(std::chrono::hours(24 * daysFromNow)).add(std::chrono::minutes(world.appointmentsAdded)), status);
    appointment.prescriptionId = prescription.id;
    appointment.report = std::move(report);
    world.run(world.entities.update<Appointment>(appointment));
    return appointment;
}

PrescriptionDetailViewModel& modelOf(PrescriptionDetailScreen* screen)
{
    return screen->viewModel();
}

// What the window shows, as `name` beside the other screenshots of the build.
void saveShot(RecordWorld& world, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    QDir().mkpath(dir);
    world.window->window.grab().save(dir + u'/' + name);
}

} // namespace

TEST(PrescriptionRecordBilling, ProblemsAreListedAndNothingIsChanged)
{
    struct Case {
        const char* name;
        bool address;
        std::optional<QString> report;
        QString line;
    };
    const std::vector<Case> cases{
        {"no report", true, std::nullopt, u"•  Bei mindestens einem Termin fehlt der Bericht."_s},
        {"blank street", false, u"Gut"_s, u"•  Die Adresse des Patienten ist unvollständig."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        const PrescriptionWithDetails details = billingPrescription(world, 10, c.address);
        billingAppointment(world, details.prescription, -2, u"completed"_s, c.report);
        PrescriptionDetailScreen* screen = world.show(details);
        const PrescriptionTabActions actions = screen->currentActions();
        ASSERT_EQ(actions.tertiary.label, u"Abrechenbar setzen"_s);
        actions.tertiary.onPressed();
        world.settleScreen();
        ASSERT_EQ(world.questions.size(), 1u);
        EXPECT_EQ(world.questions[0].title, u"Abrechnen noch nicht möglich"_s);
        EXPECT_EQ(world.questions[0].confirmLabel, u"Verstanden"_s);
        EXPECT_TRUE(world.questions[0].message.startsWith(u"Bitte korrigiere zuerst folgende Punkte:\n"_s));
        EXPECT_TRUE(world.questions[0].message.split(u'\n').contains(c.line)) << world.questions[0].message.toStdString();
        for (const Prescription& row : world.storedPrescriptions())
            EXPECT_FALSE(row.manuallyBillable);
    }
}

TEST(PrescriptionRecordBilling, AnIncompletePrescriptionIsSetBillableAfterConfirming)
{
    RecordWorld world;
    const PrescriptionWithDetails details = billingPrescription(world, 10);
    for (int day : {-5, -4, -3})
        billingAppointment(world, details.prescription, day, u"completed"_s, u"Gut"_s);
    PrescriptionDetailScreen* screen = world.show(details);
    EXPECT_EQ(screen->currentActions().further.label, u"Termine drucken"_s);
    screen->currentActions().tertiary.onPressed();
    world.settleScreen();
    ASSERT_EQ(world.questions.size(), 1u);
    EXPECT_EQ(world.questions[0].title, u"Rezept noch nicht vollständig"_s);
    EXPECT_EQ(world.questions[0].message,
              u"Es wurden erst 3 von 10 Terminen angelegt. Wenn du das Rezept jetzt als abrechenbar setzt, wird es "
              u"trotz fehlender Termine abgerechnet."_s);
    EXPECT_EQ(world.questions[0].confirmLabel, u"Trotzdem setzen"_s);
    EXPECT_EQ(world.questions[0].width, 380);
    world.settleScreen();
    EXPECT_TRUE(modelOf(screen).state().prescription->prescription.manuallyBillable);
    EXPECT_EQ(PrescriptionDetailScreen::pillFor(modelOf(screen))->label, u"Abrechenbar"_s);
    EXPECT_NE(screen->currentActions().tertiary.label, u"Abrechenbar setzen"_s);
}

TEST(PrescriptionRecordBilling, FutureAppointmentsAreCancelledAfterTheQuestion)
{
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "declined");
        RecordWorld world;
        world.questionAnswer = confirm;
        const PrescriptionWithDetails details = billingPrescription(world, 10);
        billingAppointment(world, details.prescription, 2, u"planned"_s, std::nullopt);
        billingAppointment(world, details.prescription, 3, u"planned"_s, std::nullopt);
        PrescriptionDetailScreen* screen = world.show(details);
        ASSERT_EQ(screen->currentActions().secondary.label, u"Termine absagen"_s);
        screen->currentActions().secondary.onPressed();
        world.settleScreen();
        ASSERT_EQ(world.questions.size(), 1u);
        EXPECT_EQ(world.questions[0].title, u"Termine absagen"_s);
        EXPECT_EQ(world.questions[0].message, u"Möchtest du wirklich alle 2 zukünftigen Termine dieses Rezepts absagen?"_s);
        EXPECT_EQ(world.questions[0].confirmLabel, u"Ja, absagen"_s);
        EXPECT_EQ(modelOf(screen).futureCancelableAppointments().empty(), confirm);
        EXPECT_EQ(screen->currentActions().secondary.label.isEmpty(), confirm);
    }
}

TEST(PrescriptionRecordBilling, BackSideCardShowsTheAbortAndOffersItsButtons)
{
    RecordWorld world;
    const PrescriptionWithDetails details = billingPrescription(world, 10);
    PrescriptionDetailScreen* screen = world.show(details);
    auto* card = screen->content()->findChild<GkvBackSideSection*>();
    ASSERT_NE(card, nullptr);
    const auto rowText = [&] {
        auto* row = screen->content()->findChild<GkvBackSideSection*>()->findChild<SectionReadField*>(
            u"Behandlungsabbruch"_s);
        return row ? row->shownText() : QString();
    };
    const auto hasButton = [&](const QString& name) {
        auto* found = screen->content()->findChild<GkvBackSideSection*>()->findChild<QWidget*>(name);
        return found && found->isVisibleTo(screen);
    };
    EXPECT_EQ(rowText(), u"Nein"_s);
    EXPECT_TRUE(hasButton(u"Rückseite drucken"_s));
    EXPECT_TRUE(hasButton(u"Behandlungsabbruch dokumentieren"_s));

    world.run(modelOf(screen).abortTreatment(u" Patient verzogen "_s));
    world.settleScreen();
    EXPECT_EQ(rowText(), u"am "_s + DateTimeFormatting::formattedDate(world.now()) + u" — Patient verzogen"_s);
    EXPECT_TRUE(hasButton(u"Abbruch zurücknehmen"_s));
    EXPECT_FALSE(hasButton(u"Behandlungsabbruch dokumentieren"_s));
    for (QScrollArea* scroll : screen->findChildren<QScrollArea*>()) {
        if (scroll->isAncestorOf(screen->content()))
            scroll->ensureWidgetVisible(screen->content()->findChild<GkvBackSideSection*>(), 0, 120);
    }
    world.settleScreen();
    saveShot(world, u"prescription_back_side.png"_s);
}

TEST(PrescriptionRecordBilling, TheFollowUpSwitchStoresTheFlagAtOnce)
{
    RecordWorld world;
    const PrescriptionWithDetails details = billingPrescription(world, 10);
    PrescriptionDetailScreen* screen = world.show(details);
    modelOf(screen).editPrescription(false);
    world.settleScreen();
    auto* toggle = screen->content()->findChild<SwitchDefault*>(u"Folgerezept"_s);
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isEnabled());
    toggle->click();
    world.settleScreen();
    bool stored = false;
    for (const Prescription& row : world.storedPrescriptions()) {
        if (row.id == details.prescription.id)
            stored = row.isFollowUp;
    }
    EXPECT_TRUE(stored);
}
