// The wizard's data pages on screen (offscreen): what the therapists, working-hours, patient-import,
// calendar, bank and sender-domain pages show for their states, and their footers.
#include <gtest/gtest.h>

#include <memory>

#include "app/ui/office/screens/onboarding/onboarding_screen.h"
#include "app/ui/office/screens/onboarding/onboarding_steps.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_day_card.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/dns_record_card.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "tests/app/onboarding/onboarding_data_world.h"
#include "tests/app/views/kit_support.h"

using namespace onboarding_test;
using lumrik::test::KitWindow;
using Buttons = QList<std::pair<QString, bool>>;
using therapist_detail::WorkingHoursDayCard;

namespace {

// Puts the real onboarding screen in a window on top of the data world, so a test can drive the
// view model or press footer buttons and then read what the current page shows. open() has to come
// first: screen is null until then, and texts(), shows() and visibleDayCards() go through it.
struct PagesWorld : DataWorld {
    KitWindow window{1280, 900};
    OnboardingScreen* screen = nullptr;

    // The reference is enough for the tests because the screen is handed the shared pointer; the
    // local one ends with this call.
    OnboardingViewModel& open(S step)
    {
        std::shared_ptr<OnboardingViewModel> vm = wizardAt(step);
        screen = window.add(new OnboardingScreen(vm, scheduler));
        window.show();
        settle();
        return *vm;
    }
    // Moving the scheduler on by a second lets delayed work fall due between two rounds of
    // settling. Without the second round a check could read the page before that work has reached
    // it.
    void settle()
    {
        KitWindow::settle();
        scheduler.advance(1s);
        KitWindow::settle();
    }
    // isVisibleTo() asks whether a label would show if the page did, so labels hidden by the
    // page's state drop out, whatever the window itself is doing offscreen.
    QStringList texts() const
    {
        QStringList shown;
        for (BaseText* label : screen->currentPage()->findChildren<BaseText*>()) {
            if (label->isVisibleTo(screen->currentPage()))
                shown << label->text();
        }
        return shown;
    }
    // Compares whole label texts, case included: "1 Patient" does not match "12 Patienten", and a
    // part of a sentence finds nothing.
    bool shows(const QString& text) const { return texts().contains(text); }
    // Counts by visibility, so a card that exists but is hidden, such as an unused weekend, is not
    // counted.
    int visibleDayCards() const
    {
        int count = 0;
        for (auto* card : screen->currentPage()->findChildren<WorkingHoursDayCard*>())
            count += card->isVisibleTo(screen->currentPage()) ? 1 : 0;
        return count;
    }
};

} // namespace

TEST(OnboardingDataPages, TherapistsPageShowsTheFormAndTheEntries)
{
    PagesWorld w;
    OnboardingViewModel& vm = w.open(S::therapists);
    vm.setTeam(TeamChoice::team);
    // A team of five leaves room for more people, so the wizard stays on this page after both
    // entries below.
    vm.setTeamCount(5);
    vm.setFormGender(GenderType::female);
    w.settle();
    // The role chips follow the form's gender.
    EXPECT_NE(w.screen->currentPage()->findChild<WizardChoiceChip*>(u"Physiotherapeutin"_s), nullptr);
    EXPECT_TRUE(w.screen->currentPage()->findChild<WizardChoiceChip*>(u"Weiblich"_s)->isSelected());
    EXPECT_TRUE(w.shows(u"Foto hinzufügen"_s));

    // Typing offers the listed name as the field's one suggestion.
    vm.setFieldText(F::therapistFirstName, u"an"_s);
    w.settle();
    // The cast is unchecked; it holds because the wizard still stands on the therapists step.
    auto* page = static_cast<OnboardingTherapistsStep*>(w.screen->currentPage());
    EXPECT_EQ(page->firstNameField()->options().suggestions.size(), 1);

    vm.setFieldText(F::therapistFirstName, u"Anna"_s);
    vm.setFieldText(F::therapistLastName, u"Berg"_s);
    ASSERT_TRUE(w.screen->pressFooterButton(u"Weiter"_s));
    // The first "Weiter" has emptied the form, so this entry has a last name and no first name.
    vm.setFieldText(F::therapistLastName, u"Kurz"_s);
    // A fresh form starts with the physiotherapist role, so this toggle takes it off and the
    // second entry has no role.
    vm.toggleFormRole(TherapistRole::physiotherapist);
    ASSERT_TRUE(w.screen->pressFooterButton(u"Weiter"_s));
    w.settle();
    EXPECT_EQ(w.screen->pageKey(), u"onboarding-step-therapists-2-0"_s);
    // The page shows this caption in capitals and shows() is case-sensitive, hence toUpper().
    EXPECT_TRUE(w.shows(u"2 angelegt"_s.toUpper()));
    EXPECT_TRUE(w.shows(u"Anna Berg"_s));
    // The entry line uses the base form of the role even for a woman, unlike the chip checked
    // above. On failure the message lists every visible text.
    EXPECT_TRUE(w.shows(u"Weiblich · Physiotherapeut"_s)) << w.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(w.shows(u"Kurz"_s)) << "a last name alone";
    EXPECT_TRUE(w.shows(u"Bereits angelegt"_s));
}

TEST(OnboardingDataPages, WorkingHoursPageShowsWeekendsOnlyWhenUsed)
{
    PagesWorld w;
    OnboardingViewModel& vm = w.open(S::therapists);
    vm.setTeam(TeamChoice::solo);
    vm.setFieldText(F::therapistFirstName, u"Anna"_s);
    vm.setFieldText(F::therapistLastName, u"Berg"_s);
    // With a solo practice one entry is enough, so this press both adds Anna and moves on to the
    // working hours.
    ASSERT_TRUE(w.screen->pressFooterButton(u"Weiter"_s));
    w.settle();
    ASSERT_EQ(vm.currentStep(), S::workingHours);
    EXPECT_TRUE(w.shows(u"ARBEITSZEITEN"_s)) << "one therapist";
    EXPECT_TRUE(w.shows(u"Wann arbeitet Anna Berg?"_s));
    // Monday to Friday; the weekend cards stay hidden while neither day has a range.
    EXPECT_EQ(w.visibleDayCards(), 5);
    EXPECT_TRUE(w.shows(u"Noch keine Zeiten eingetragen — ohne Zeiten werden für diesen Therapeuten keine Arbeitszeiten angelegt."_s));

    vm.setFieldText(F::workingHoursText, u"Sa 9-12"_s);
    // The method works on the text passed in, so the field's content is handed over explicitly.
    vm.applyHoursFreeText(vm.fieldText(F::workingHoursText));
    w.settle();
    // Hours on Saturday alone bring up both weekend cards: 5 becomes 7, not 6.
    EXPECT_EQ(w.visibleDayCards(), 7);
    EXPECT_FALSE(w.shows(u"Noch keine Zeiten eingetragen — ohne Zeiten werden für diesen Therapeuten keine Arbeitszeiten angelegt."_s));
    // Week, day and range all count from zero with Monday as day 0, so this removes Saturday's
    // only range and both weekend cards hide again.
    vm.removeFormRange(0, 5, 0);
    w.settle();
    EXPECT_EQ(w.visibleDayCards(), 5);

    vm.setFormRotationWeeks(2);
    w.settle();
    // Two weeks with five weekday cards each.
    EXPECT_EQ(w.visibleDayCards(), 10);
    EXPECT_TRUE(w.shows(u"WOCHE 2"_s));
    EXPECT_TRUE(w.shows(u"Zwei Wochenpläne im Wechsel (A/B)."_s));
    EXPECT_NE(w.screen->currentPage()->findChild<QWidget*>(u"hours-week-0"_s), nullptr) << "the week choice";
    // The whole list is compared, so a missing, extra or reordered button fails here too.
    EXPECT_EQ(w.screen->footerButtons(),
              (Buttons{{u"Zurück"_s, true}, {u"Überspringen"_s, true}, {u"Später einstellen"_s, true}, {u"Weiter"_s, true}}));
}

TEST(OnboardingDataPages, ImportAndCalendarPagesFollowTheirFiles)
{
    PagesWorld w;
    OnboardingViewModel& vm = w.open(S::import);
    QByteArray csv = "Vorname;Nachname;E-Mail\n";
    // Twelve rows are more than the preview lists: it shows five patients, v1 to v5, and sums up
    // the other 12 - 5 = 7.
    for (int i = 1; i <= 12; ++i)
        csv += "Vera;Muster" + QByteArray::number(i) + ";v" + QByteArray::number(i) + "@example.org\n";
    // The fake picker hands out this file on the next pick, so it must be set before the button is
    // pressed.
    w.files->next = file(u"patienten.csv"_s, csv);
    ASSERT_TRUE(w.screen->pressFooterButton(u"Datei auswählen"_s));
    // The columns may still be being matched once the mapping phase is reached, so the wait needs
    // both conditions.
    w.waitFor([&] { return vm.state().importPhase == OnboardingImportPhase::mapping && !vm.state().mappingLoading; });
    w.settle();
    EXPECT_TRUE(w.shows(u"Vorschau — 12 Patienten werden importiert"_s));
    EXPECT_TRUE(w.shows(u"… und 7 weitere"_s));
    EXPECT_TRUE(w.shows(u"v5@example.org"_s));
    EXPECT_FALSE(w.shows(u"v6@example.org"_s));
    EXPECT_EQ(w.screen->footerButtons().back(), std::pair(u"12 Patienten importieren"_s, true));

    ASSERT_TRUE(w.screen->pressFooterButton(u"Andere Datei wählen"_s));
    w.files->next = file(u"eine.csv"_s, "Vorname;Nachname\nVera;Brandt\n");
    ASSERT_TRUE(w.screen->pressFooterButton(u"Datei auswählen"_s));
    w.waitFor([&] { return vm.state().importPhase == OnboardingImportPhase::mapping && !vm.state().mappingLoading; });
    w.settle();
    // One patient switches the heading and the button to the singular.
    EXPECT_TRUE(w.shows(u"Vorschau — 1 Patient wird importiert"_s));
    ASSERT_TRUE(w.screen->pressFooterButton(u"1 Patient importieren"_s));
    w.waitFor([&] { return vm.state().importPhase == OnboardingImportPhase::finished; });
    w.settle();
    EXPECT_TRUE(w.shows(u"1 Patient importiert"_s));
    ASSERT_TRUE(w.screen->pressFooterButton(u"Weiter"_s));
    w.settle();
    ASSERT_EQ(vm.currentStep(), S::calendarImport);
    // mid(2) leaves the first two buttons out and compares only the ones that depend on the
    // calendar file.
    EXPECT_EQ(w.screen->footerButtons().mid(2),
              (Buttons{{u"Ohne Kalender fortfahren"_s, true}, {u"Kalender-Datei auswählen"_s, true}}));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString description;
        bool hint;
    };
    // The only patient is the Vera Brandt imported above. In the first file neither of the two
    // titles names her, giving 0 matched and 2 skipped; in the second her event matches, and the
    // skipped part is left out of the sentence at zero.
    const Case cases[] = {
        {"none matching", ics({{u"KG Tom Ott"_s, u"20300310T090000"_s}, {u"Team"_s, u"20300311T090000"_s}}),
         u"kalender.ics — 0 Termine zugeordnet, 2 ohne passenden Patienten übersprungen."_s, true},
        {"one matching", ics({{u"KG Vera Brandt"_s, u"20300310T090000"_s}}), u"kalender.ics — 1 Termin zugeordnet."_s,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.files->next = file(u"kalender.ics"_s, c.bytes);
        ASSERT_TRUE(w.screen->pressFooterButton(u"Kalender-Datei auswählen"_s));
        w.waitFor([&] { return vm.state().calendarFileName.has_value(); });
        w.settle();
        EXPECT_TRUE(w.shows(c.description)) << w.texts().join(u" | "_s).toStdString();
        // Compared with the flag, so the hint must be present in the first case and absent in the
        // second.
        EXPECT_EQ(w.shows(u"Kein Termin konnte einem Patienten zugeordnet werden. Prüfe, ob die Patienten importiert wurden und die Namen in den Terminen stehen."_s),
                  c.hint);
        EXPECT_EQ(w.screen->footerButtons().mid(2), (Buttons{{u"Andere Datei wählen"_s, true}, {u"Weiter"_s, true}}));
        // Drops the loaded file, which brings back the button the next round and the check after
        // the loop press.
        ASSERT_TRUE(w.screen->pressFooterButton(u"Andere Datei wählen"_s));
    }
    // Without a therapist the loaded file cannot be assigned.
    w.files->next = file(u"kalender.ics"_s, cases[1].bytes);
    ASSERT_TRUE(w.screen->pressFooterButton(u"Kalender-Datei auswählen"_s));
    w.waitFor([&] { return vm.state().calendarFileName.has_value(); });
    w.settle();
    // The wizard was opened at the import step, so no therapist was ever entered; the matched
    // appointment is listed all the same.
    EXPECT_TRUE(w.shows(u"Lege zuerst einen Therapeuten an (Schritt zuvor), damit die Termine zugewiesen werden können."_s));
    EXPECT_TRUE(w.shows(u"Vera Brandt"_s));
}

TEST(OnboardingDataPages, BankAndDomainPagesShowTheirFailuresAndChoices)
{
    PagesWorld w;
    OnboardingViewModel& vm = w.open(S::bankConnect);
    ASSERT_TRUE(w.screen->pressFooterButton(u"Bank verbinden"_s));
    // The embedded backend offers no bank connection, so the attempt ends in an error.
    w.waitFor([&] { return vm.state().bankConnectError.has_value(); });
    w.settle();
    EXPECT_TRUE(w.shows(u"Die Bank-Verbindung konnte nicht gestartet werden. Du kannst sie später unter Praxis → Rechnungsdaten nachholen."_s));
    EXPECT_EQ(w.screen->footerButtons().back(), std::pair(u"Bank verbinden"_s, true)) << "the user may try again";

    // Both fields are filled before the domain page opens, so its first display already works with
    // them.
    vm.setFieldText(F::email, u"praxis@gmail.com"_s);
    vm.setFieldText(F::website, u"https://www.praxis-x.de/kontakt"_s);
    ASSERT_TRUE(w.screen->pressFooterButton(u"Später verbinden"_s));
    w.settle();
    ASSERT_EQ(vm.currentStep(), S::domainConnect);
    QStringList chips;
    for (auto* chip : w.screen->currentPage()->findChildren<WizardChoiceChip*>())
        chips << chip->objectName();
    EXPECT_EQ(chips, (QStringList{u"mail@praxis-x.de"_s, u"info@praxis-x.de"_s, u"praxis@praxis-x.de"_s,
                                  u"kontakt@praxis-x.de"_s}));
    EXPECT_TRUE(vm.fieldText(F::senderLocalPart).isEmpty()) << "a free-mail practice address is not taken over";
    vm.setSenderLocalPart(u"info"_s);
    w.settle();
    EXPECT_TRUE(w.screen->currentPage()->findChild<WizardChoiceChip*>(u"info@praxis-x.de"_s)->isSelected());
    // One extra letter is enough, because a chip is selected only while the field holds exactly
    // its address.
    vm.setFieldText(F::senderLocalPart, u"info@praxis-x.dee"_s);
    w.settle();
    EXPECT_FALSE(w.screen->currentPage()->findChild<WizardChoiceChip*>(u"info@praxis-x.de"_s)->isSelected())
        << "editing deselects the chip";

    // The mistyped address still has a valid form, so it passes the check on the input and the
    // failure comes from the request.
    ASSERT_TRUE(w.screen->pressFooterButton(u"Adresse verbinden"_s));
    w.waitFor([&] { return vm.state().domainError.has_value(); });
    w.settle();
    EXPECT_TRUE(w.shows(u"Die Domain konnte nicht verbunden werden. Du kannst das später unter Praxis → Rechnungsdaten nachholen."_s));
    EXPECT_TRUE(w.screen->currentPage()->findChildren<DnsRecordCard*>().isEmpty());
}
