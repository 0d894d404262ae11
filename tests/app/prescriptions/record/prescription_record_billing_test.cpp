// The prescription record's billing actions and the back-side card on the shown screen: the mark-billable
// step with its problems and questions, cancelling future appointments, the print action, and the card's
// abort row and buttons.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>

#include <QTest>

#include "app/data/entities/sent_email.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_back_side_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_co_payment_section.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "platform/async/detach.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/utils/date_time_formatting.h"
#include "tests/app/prescriptions/record/prescription_record_world.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// A statutory prescription for `prescribed` appointments; Mia gets a full address unless `address` is false.
PrescriptionWithDetails billingPrescription(RecordWorld& world, qint64 prescribed, bool address = true)
{
    // Stored before the prescription is made, so that the screen later loads Mia with the address.
    // Without this step her address is incomplete, which the mark-billable check reports as a
    // problem.
    if (address) {
        world.mia.street = u"Hauptstraße"_s;
        world.mia.zip = u"10115"_s;
        world.mia.city = u"Berlin"_s;
        world.run(world.entities.update<Patient>(world.mia));
    }
    PrescriptionWithDetails details = world.savedPrescription();
    // The count is set on the copy and written back, so the returned details and the stored row
    // agree when the screen is shown.
    details.prescription.numberOfAppointments = prescribed;
    world.run(world.entities.update<Prescription>(details.prescription));
    world.settleAll();
    return details;
}

// Adds an appointment around the world's now and links it to the prescription. Negative days lie
// in the past. Link and report are not parameters of addAppointment(), so a second write stores
// them.
Appointment billingAppointment(RecordWorld& world, const Prescription& prescription, int daysFromNow,
                               const QString& status, std::optional<QString> report)
{
    // Raised first and then added as minutes to the start, so no two appointments of a world start
    // at the same time, even on the same day. With the counter at 3, an appointment 3 days back
    // starts 71 hours and 57 minutes ago.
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
    // Creates the folder when it is missing and leaves an existing one alone.
    QDir().mkpath(dir);
    // A failed audit or save fails the test but does not stop it, so the remaining checks still
    // run.
    EXPECT_TRUE(lumrik::test::saveAudited(world.window->window.grab().toImage(), &world.window->window, dir + u'/' + name));
}

} // namespace

// With 1 of 10 appointments the prescription is incomplete as well. Still just one dialog appears,
// because problems end the step before the question about missing appointments is asked.
TEST(PrescriptionRecordBilling, ProblemsAreListedAndNothingIsChanged)
{
    struct Case {
        const char* name;
        bool address;
        std::optional<QString> report;
        QString line;
    };
    // Each case breaks one condition and meets the other: a full address without a report, then a
    // report without an address.
    const std::vector<Case> cases{
        {"no report", true, std::nullopt, u"•  Bei mindestens einem Termin fehlt der Bericht."_s},
        {"blank street", false, u"Gut"_s, u"•  Die Adresse des Patienten ist unvollständig."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case, so that questions and stored rows of the previous one cannot leak
        // in.
        RecordWorld world;
        const PrescriptionWithDetails details = billingPrescription(world, 10, c.address);
        billingAppointment(world, details.prescription, -2, u"completed"_s, c.report);
        PrescriptionDetailScreen* screen = world.show(details);
        const PrescriptionTabActions actions = screen->currentActions();
        // Checked before pressing, because the same slot carries other actions in other states,
        // such as the invoice download.
        ASSERT_EQ(actions.tertiary.label, u"Abrechenbar setzen"_s);
        actions.tertiary.onPressed();
        world.settleScreen();
        ASSERT_EQ(world.questions.size(), 1u);
        EXPECT_EQ(world.questions[0].title, u"Abrechnen noch nicht möglich"_s);
        EXPECT_EQ(world.questions[0].confirmLabel, u"Verstanden"_s);
        EXPECT_TRUE(world.questions[0].message.startsWith(u"Bitte korrigiere zuerst folgende Punkte:\n"_s));
        // Compares whole lines, so the bullet and the full sentence have to match, while further
        // problems may be listed beside it.
        EXPECT_TRUE(world.questions[0].message.split(u'\n').contains(c.line)) << world.questions[0].message.toStdString();
        // Reads the stored rows and not the screen's state, so a change written behind an
        // unchanged screen would be noticed.
        for (const Prescription& row : world.storedPrescriptions())
            EXPECT_FALSE(row.manuallyBillable);
    }
}

// Three past appointments with reports and a full address leave no problem, so the step goes on to
// the question about the missing seven.
TEST(PrescriptionRecordBilling, AnIncompletePrescriptionIsSetBillableAfterConfirming)
{
    RecordWorld world;
    const PrescriptionWithDetails details = billingPrescription(world, 10);
    // Reports are needed here: a past appointment without one would bring up the list of problems
    // instead.
    for (int day : {-5, -4, -3})
        billingAppointment(world, details.prescription, day, u"completed"_s, u"Gut"_s);
    PrescriptionDetailScreen* screen = world.show(details);
    EXPECT_EQ(screen->currentActions().further.label, u"Termine drucken"_s);
    screen->currentActions().tertiary.onPressed();
    world.settleScreen();
    // The test leaves the world's answer untouched, and that default confirms, as the state
    // checked below shows.
    ASSERT_EQ(world.questions.size(), 1u);
    EXPECT_EQ(world.questions[0].title, u"Rezept noch nicht vollständig"_s);
    EXPECT_EQ(world.questions[0].message,
              u"Es wurden erst 3 von 10 Terminen angelegt. Wenn du das Rezept jetzt als abrechenbar setzt, wird es "
              u"trotz fehlender Termine abgerechnet."_s);
    EXPECT_EQ(world.questions[0].confirmLabel, u"Trotzdem setzen"_s);
    EXPECT_EQ(world.questions[0].width, 380);
    world.settleScreen();
    // The view model has taken over the change without the screen being opened again. Pill and
    // actions below are derived from that state.
    EXPECT_TRUE(modelOf(screen).state().prescription->prescription.manuallyBillable);
    EXPECT_EQ(PrescriptionDetailScreen::pillFor(modelOf(screen))->label, u"Abrechenbar"_s);
    // Once set, the step is no longer offered in this slot.
    EXPECT_NE(screen->currentActions().tertiary.label, u"Abrechenbar setzen"_s);
}

TEST(PrescriptionRecordBilling, FutureAppointmentsAreCancelledAfterTheQuestion)
{
    // Both answers run through the same steps, and the expectations compare with `confirm`
    // directly: nothing is left to cancel exactly when the question was confirmed.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "declined");
        RecordWorld world;
        // Set before the button is pressed, as the question is answered while the action runs.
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
        // The number comes from the two planned appointments added above, both in the future.
        EXPECT_EQ(world.questions[0].message, u"Möchtest du wirklich alle 2 zukünftigen Termine dieses Rezepts absagen?"_s);
        EXPECT_EQ(world.questions[0].confirmLabel, u"Ja, absagen"_s);
        EXPECT_EQ(modelOf(screen).futureCancelableAppointments().empty(), confirm);
        // The button disappears together with the last cancellable appointment. After a declined
        // question both remain and it is still offered.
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
    // Looks up card and row anew on each call and does not use `card`, so it stays valid when the
    // content is rebuilt after the abort. A missing row gives an empty text, which fails the
    // comparison without a crash.
    const auto rowText = [&] {
        auto* row = screen->content()->findChild<GkvBackSideSection*>()->findChild<SectionReadField*>(
            u"Behandlungsabbruch"_s);
        return row ? row->shownText() : QString();
    };
    // isVisibleTo() asks whether the button would show within the screen, so a button that exists
    // but is hidden counts as not offered.
    const auto hasButton = [&](const QString& name) {
        auto* found = screen->content()->findChild<GkvBackSideSection*>()->findChild<QWidget*>(name);
        return found && found->isVisibleTo(screen);
    };
    EXPECT_EQ(rowText(), u"Nein"_s);
    EXPECT_TRUE(hasButton(u"Rückseite drucken"_s));
    EXPECT_TRUE(hasButton(u"Behandlungsabbruch dokumentieren"_s));

    // The blanks around the reason are there to be trimmed: the row below shows it without them.
    world.run(modelOf(screen).abortTreatment(u" Patient verzogen "_s));
    world.settleScreen();
    EXPECT_EQ(rowText(), u"am "_s + DateTimeFormatting::formattedDate(world.now()) + u" — Patient verzogen"_s);
    EXPECT_TRUE(hasButton(u"Abbruch zurücknehmen"_s));
    EXPECT_FALSE(hasButton(u"Behandlungsabbruch dokumentieren"_s));
    // Scrolls only the areas that contain the content, with a vertical margin of 120 pixels, so
    // that the card is inside the picture taken below.
    for (QScrollArea* scroll : screen->findChildren<QScrollArea*>()) {
        if (scroll->isAncestorOf(screen->content()))
            scroll->ensureWidgetVisible(screen->content()->findChild<GkvBackSideSection*>(), 0, 120);
    }
    // Lets the scrolling and repainting finish before the window is grabbed.
    world.settleScreen();
    saveShot(world, u"prescription_back_side.png"_s);
}

// No save action comes between the click and the look into the store, so the switch itself has to
// write the flag.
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
    // Remains false when the row is not found, so a lost prescription fails the test as well.
    bool stored = false;
    for (const Prescription& row : world.storedPrescriptions()) {
        if (row.id == details.prescription.id)
            stored = row.isFollowUp;
    }
    EXPECT_TRUE(stored);
}

TEST(PrescriptionRecordBilling, TheInvoicePillOpensItsInvoiceAndTheDownloadIsOffered)
{
    RecordWorld world;
    // Stays empty until the screen navigates, which tells "did not open anything" from "opened the
    // wrong page".
    std::optional<PageRouteInfo> opened;
    // Has to be set before show(), as it changes the services the screen is built with. Navigation
    // is recorded here and no page is opened.
    world.adjustServices = [&](PrescriptionDetailScreen::Services& services) {
        services.navigate = [&](QWidget*, PageRouteInfo route) { opened = std::move(route); };
    };
    const PrescriptionWithDetails details = billingPrescription(world, 10);
    const Invoice invoice = world.addInvoice(*details.prescription.id, u"invoice"_s, u"issued"_s);
    PrescriptionDetailScreen* screen = world.show(details);
    // Works on the view model alone. The pill actually on the screen is looked up by name further
    // down and clicked.
    const std::optional<PrescriptionPill> pill = PrescriptionDetailScreen::pillFor(modelOf(screen));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label, u"Warten auf Geldeingang"_s);
    EXPECT_EQ(screen->currentActions().tertiary.label, u"Rechnung herunterladen"_s);

    auto* shown = screen->findChild<StatusPill*>(u"PrescriptionStatusPill"_s);
    ASSERT_NE(shown, nullptr);
    // A real mouse event and not a direct call, so the pill must be wired up to react to clicks.
    QTest::mouseClick(shown, Qt::LeftButton);
    world.settleScreen();
    ASSERT_TRUE(opened);
    // Null when the route carries arguments of another type, so the page is checked before the id
    // is read.
    const auto* args = opened->argsAs<InvoiceDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->invoiceId, invoice.id);

    // No document service in this world: the download ends in its error, the action is offered again.
    screen->currentActions().tertiary.onPressed();
    world.settleScreen();
    EXPECT_EQ(world.toastsShown().back(), u"error: Rechnung konnte nicht gespeichert werden."_s);
    // A failed download must not leave the action busy or gone, otherwise the user could not try
    // again.
    EXPECT_EQ(screen->currentActions().tertiary.label, u"Rechnung herunterladen"_s);
}

// Nothing but the mail differs from a fresh prescription, so the changed pill can be traced to it.
TEST(PrescriptionRecordBilling, AReminderAboutOpenAppointmentsShowsInThePill)
{
    RecordWorld world;
    const PrescriptionWithDetails details = billingPrescription(world, 10);
    SentEmail mail;
    mail.officeId = world.officeA;
    // Patient, prescription and template identifier tie the mail to this record and say which
    // reminder it was.
    mail.patientId = world.mia.id;
    mail.prescriptionId = details.prescription.id;
    mail.templateIdentifier = u"open_appointments_reminder"_s;
    mail.recipientEmail = u"mia@example.org"_s;
    mail.subject = u"Offene Termine"_s;
    mail.body = u"Text"_s;
    // Stored before the screen is shown, so the mail is there when the record loads.
    world.added(mail);
    PrescriptionDetailScreen* screen = world.show(details);
    const std::optional<PrescriptionPill> pill = PrescriptionDetailScreen::pillFor(modelOf(screen));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label, u"Offene Termine erinnert"_s);
    EXPECT_EQ(pill->tooltip, u"Der Patient wurde per E-Mail an die noch offenen Termine erinnert."_s);
}

// For an ordinary prescription the mark sits in the tertiary slot. For an orphan it moves to the
// primary one and must not appear twice.
TEST(PrescriptionRecordBilling, AnOrphanThatCanBeMarkedOffersTheMarkAsItsPrimaryAction)
{
    RecordWorld world;
    PrescriptionWithDetails details = billingPrescription(world, 0);
    // Clears the 0 passed above: no count at all is wanted here, so there is also no "x of y" to
    // ask about.
    details.prescription.numberOfAppointments.reset();
    details.prescription.type = u"orphan"_s;
    world.run(world.entities.update<Prescription>(details.prescription));
    // A past appointment with a report and a full address let the orphan pass the billing checks.
    billingAppointment(world, details.prescription, -3, u"completed"_s, u"Gut"_s);
    PrescriptionDetailScreen* screen = world.show(details);
    // Both preconditions are asserted first, so a failure below means the slots are wrong and not
    // the setup.
    ASSERT_TRUE(modelOf(screen).state().prescription->prescription.isOrphan());
    ASSERT_TRUE(modelOf(screen).canMarkAsBillable());
    EXPECT_EQ(screen->currentActions().primary.label, u"Abrechenbar setzen"_s);
    EXPECT_TRUE(screen->currentActions().tertiary.label.isEmpty());
}

// The question has to announce the side effect, and confirming it has to do both: cancel the
// future appointments and set the mark.
TEST(PrescriptionRecordBilling, MarkingWithFutureAppointmentsNamesAndCancelsThem)
{
    RecordWorld world;
    const PrescriptionWithDetails details = billingPrescription(world, 10);
    // Runs from -8 to -3, which makes six past appointments. With the two future ones that gives
    // the 8 of 10 in the message, so appointments about to be cancelled still count as created.
    for (int day = -8; day < -2; ++day)
        billingAppointment(world, details.prescription, day, u"completed"_s, u"Gut"_s);
    billingAppointment(world, details.prescription, 2, u"planned"_s, std::nullopt);
    billingAppointment(world, details.prescription, 3, u"planned"_s, std::nullopt);
    PrescriptionDetailScreen* screen = world.show(details);
    // Runs the action behind the button directly and waits for its end, including the answered
    // question.
    world.run(screen->markAsBillableAction());
    world.settleScreen();
    ASSERT_EQ(world.questions.size(), 1u);
    EXPECT_EQ(world.questions[0].title, u"Rezept noch nicht vollständig"_s);
    EXPECT_TRUE(world.questions[0].message.startsWith(u"Es wurden erst 8 von 10 Terminen angelegt. "_s));
    EXPECT_TRUE(world.questions[0].message.endsWith(u" Die 2 zukünftigen Termine werden abgesagt."_s));
    EXPECT_TRUE(modelOf(screen).futureCancelableAppointments().empty());
    EXPECT_TRUE(modelOf(screen).state().prescription->prescription.manuallyBillable);
}

// What the card offers depends on three things: whether a price is known, how long ago payment was
// requested and whether the money was collected.
TEST(PrescriptionRecordBilling, TheCoPaymentCardShowsItsRowsAndButtonsByState)
{
    struct Case {
        const char* name;
        bool priced;
        std::optional<int> requestDaysAgo;
        bool collected;
        QStringList rows;
        QStringList enabled;
        QStringList disabled;
        // Buttons that must not be visible. Hidden ones count as absent, because the lookup below
        // skips them.
        QStringList absent;
    };
    // The 14 and 15 day cases enclose the point from which the form for the failed collection is
    // offered. The collected case keeps its 15-day-old request, to show that a collected payment
    // removes the reminder buttons again.
    const std::vector<Case> cases{
        {"nothing chosen", false, std::nullopt, false, {u"Kassiert"_s}, {u"Kassieren"_s},
         {u"Zahlungsaufforderung drucken"_s}, {u"Einzugsversuch dokumentieren"_s}},
        {"priced, no request", true, std::nullopt, false, {u"Erwartete Zuzahlung"_s, u"Kassiert"_s},
         {u"Kassieren"_s, u"Zahlungsaufforderung drucken"_s}, {}, {u"Einzugsversuch dokumentieren"_s}},
        {"request 14 days ago", true, 14, false, {u"Zahlungsaufforderung"_s},
         {u"Aufforderung erneut drucken"_s, u"Einzugsversuch dokumentieren"_s}, {},
         {u"Vordruck „Erfolgloser Einzug\" drucken"_s}},
        {"request 15 days ago", true, 15, false, {u"Zahlungsaufforderung"_s},
         {u"Vordruck „Erfolgloser Einzug\" drucken"_s}, {}, {}},
        {"collected", true, 15, true, {u"Kassiert"_s, u"Quittung"_s}, {u"Neu kassieren (Korrektur)"_s}, {},
         {u"Aufforderung erneut drucken"_s, u"Einzugsversuch dokumentieren"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        PrescriptionWithDetails details = billingPrescription(world, 10);
        details.prescription.coPaymentStatus = u"liable"_s;
        // One hour is added after subtracting the days, so "14 days ago" is really 13 days and 23
        // hours, and "15 days ago" is 14 days and 23 hours. The two cases thus lie on either side
        // of 14 full days.
        if (c.requestDaysAgo)
            details.prescription.coPaymentReminderSentAt = world.now().subtract(std::chrono::hours(24 * *c.requestDaysAgo)).add(std::chrono::hours(1));
        // Amount, time and receipt number are set together, as they would stand after a
        // collection. The amount is a fixed 12 euros and is not derived from the price below.
        if (c.collected) {
            details.prescription.coPaymentCollectedCents = 1200;
            details.prescription.coPaymentCollectedAt = world.now();
            details.prescription.coPaymentReceiptNumber = u"Z9-1"_s;
        }
        world.run(world.entities.update<Prescription>(details.prescription));
        if (!c.priced)
            details.treatments.clear();
        PrescriptionDetailScreen* screen = world.show(details);
        if (c.priced) {
            // A copy of the world's treatment with a price of 20 euros. Only the view model gets
            // it and the stored treatment is unchanged.
            Treatment priced = world.massage;
            priced.priceCents = 2000;
            modelOf(screen).updateTreatments({priced});
            // The count is addressed by treatment id, so the list has to contain the treatment
            // first.
            modelOf(screen).updateTreatmentCount(*priced.id, 1);
        } else {
            modelOf(screen).updateTreatments({});
        }
        world.settleScreen();
        // Looked up only after settling, because changed treatments can alter what the content
        // holds.
        auto* card = screen->content()->findChild<GkvCoPaymentSection*>();
        ASSERT_NE(card, nullptr);
        for (const QString& row : c.rows)
            EXPECT_NE(card->findChild<QWidget*>(row), nullptr) << row.toStdString();
        // Finds a button by its visible text and skips hidden ones, so a null result means that
        // the user is not offered it.
        const auto button = [&](const QString& label) -> KitButton* {
            for (KitButton* found : card->findChildren<KitButton*>()) {
                if (found->text() == label && found->isVisibleTo(screen))
                    return found;
            }
            return nullptr;
        };
        // A missing button ends the whole test here, since the next line dereferences it. A button
        // in the wrong state is only noted, and the remaining ones are still checked.
        for (const QString& label : c.enabled) {
            ASSERT_NE(button(label), nullptr) << label.toStdString();
            EXPECT_TRUE(button(label)->isEnabled()) << label.toStdString();
        }
        // Disabled is a state of its own: the button has to be there for the user to see but must
        // not react, unlike the absent ones below.
        for (const QString& label : c.disabled) {
            ASSERT_NE(button(label), nullptr) << label.toStdString();
            EXPECT_FALSE(button(label)->isEnabled()) << label.toStdString();
        }
        for (const QString& label : c.absent)
            EXPECT_EQ(button(label), nullptr) << label.toStdString();
    }
}
