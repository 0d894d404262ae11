// The planner page's texts and sizes: title, control-bar labels, the banner's three wordings, the duration
// choices, the controls per row and the questions before creating.

#include <gtest/gtest.h>

#include "app/ui/office/screens/appointments/planner/planner_screen_texts.h"

using namespace Qt::StringLiterals;
using namespace planner_texts;

namespace {

// The status is the only field set, so what the texts say about open appointments rests on it
// alone: a default row counts as booked, one with canceledByOffice does not.
Appointment textsAppointment(bool cancelled)
{
    Appointment row;
    if (cancelled)
        row.status = u"canceledByOffice"_s;
    return row;
}

// Builds a prescription with just the fields the texts read. No total means no prescribed number,
// and passing std::nullopt as the date gives an undated prescription, which makes some texts fall
// back to the creation date. Booked rows come before the cancelled ones.
PrescriptionWithDetails textsPrescription(const QString& type, std::optional<qint64> total, int booked, int cancelled = 0,
                                     std::optional<DateTime> date = DateTime::local(2025, 3, 1))
{
    PrescriptionWithDetails details;
    details.prescription.therapyType = type;
    details.prescription.numberOfAppointments = total;
    details.prescription.date = date;
    // Differs from the default date on purpose of the checks: a text that picked the wrong one of
    // the two dates would show 20.02. instead of 01.03.
    details.prescription.createdAt = DateTime::local(2025, 2, 20, 9);
    for (int i = 0; i < booked; ++i)
        details.appointments.push_back(textsAppointment(false));
    for (int i = 0; i < cancelled; ++i)
        details.appointments.push_back(textsAppointment(true));
    return details;
}

} // namespace

TEST(PlannerTexts, TitleHeaderAndOpenLabels)
{
    Patient anna;
    anna.firstName = u"Anna"_s;
    anna.lastName = u"Berg"_s;
    EXPECT_EQ(pageTitle(anna, textsPrescription(u"physiotherapie"_s, 6, 0)), u"Termine für Anna Berg für das Rezept vom 01.03.2025"_s);
    // An undated prescription gives the same title as none at all; the creation date is not used
    // here, unlike in the header label.
    EXPECT_EQ(pageTitle(anna, textsPrescription(u"physiotherapie"_s, 6, 0, 0, std::nullopt)), u"Termine Anna Berg"_s);
    EXPECT_EQ(pageTitle(anna, std::nullopt), u"Termine Anna Berg"_s);
    // Without a patient the name part is empty and the blank after the first word stays, so the
    // expected text ends in a space.
    EXPECT_EQ(pageTitle(std::nullopt, std::nullopt), u"Termine "_s);

    struct Case {
        const char* name;
        PrescriptionWithDetails prescription;
        QString header;
        QString open;
        QString described;
        QString dialogLine;
    };
    // Open is the prescribed number minus the appointments that are not cancelled, and it stops at
    // zero: 6 with 2 booked leaves 4, 6 with 1 booked and 3 cancelled leaves 5, and 2 with 3
    // booked leaves 0. A missing number or a number of 0 gives an empty open label and drops the
    // count from the longer texts. Without a date, the header and the dialog line show the
    // creation date, while the description leaves the date out.
    const Case cases[] = {
        {"dated, two booked", textsPrescription(u"physiotherapie"_s, 6, 2), u"Physiotherapie · vom 01.03.2025"_s, u"4 offen"_s,
         u"Physiotherapie vom 01.03.2025 (4 von 6 Terminen offen)"_s, u"Rezept vom 01.03.2025 · 4 von 6 offen"_s},
        {"cancelled ones stay open", textsPrescription(u"sporttherapie"_s, 6, 1, 3), u"Sporttherapie · vom 01.03.2025"_s,
         u"5 offen"_s, u"Sporttherapie vom 01.03.2025 (5 von 6 Terminen offen)"_s, u"Rezept vom 01.03.2025 · 5 von 6 offen"_s},
        {"more booked than prescribed", textsPrescription(u"physiotherapie"_s, 2, 3), u"Physiotherapie · vom 01.03.2025"_s,
         u"0 offen"_s, u"Physiotherapie vom 01.03.2025 (0 von 2 Terminen offen)"_s, u"Rezept vom 01.03.2025 · 0 von 2 offen"_s},
        {"without number", textsPrescription(u"physiotherapie"_s, std::nullopt, 1), u"Physiotherapie · vom 01.03.2025"_s,
         QString(), u"Physiotherapie vom 01.03.2025"_s, u"Rezept vom 01.03.2025"_s},
        {"undated", textsPrescription(u"heilpraktiker"_s, 0, 0, 0, std::nullopt), u"Heilpraktiker · erstellt am 20.02.2025"_s,
         QString(), u"Heilpraktiker"_s, u"Rezept erstellt am 20.02.2025"_s},
    };
    for (const Case& c : cases) {
        // The four checks are shared by the whole table, so the case name is what tells in a
        // failure message which row broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerLabel(c.prescription), c.header);
        EXPECT_EQ(openLabel(c.prescription), c.open);
        EXPECT_EQ(describe(c.prescription), c.described);
        EXPECT_EQ(switchDialogLine(c.prescription), c.dialogLine);
    }
    // The second argument is the number of other prescriptions that still have open appointments;
    // it goes into the brackets as it is.
    EXPECT_EQ(switchTooltip(textsPrescription(u"physiotherapie"_s, 6, 0), 1),
              u"Anderes Physiotherapie-Rezept planen (1 weitere mit offenen Terminen)"_s);
    EXPECT_EQ(switchDialogTitle(textsPrescription(u"physiotherapie"_s, 6, 0)), u"Physiotherapie-Rezept wechseln"_s);

    Therapist tina;
    tina.firstName = u"Tina"_s;
    tina.lastName = u"Kraft"_s;
    Therapist ole;
    ole.firstName = u"Ole"_s;
    ole.lastName = u"Lind"_s;
    // An empty choice shows the generic word; otherwise the full names are joined with commas in
    // the order given.
    EXPECT_EQ(therapistsLabel({}), u"Therapeut"_s);
    EXPECT_EQ(therapistsLabel({tina, ole}), u"Tina Kraft, Ole Lind"_s);
    EXPECT_EQ(frequencyLabel(AppointmentFrequency::everyTwoWeeks), u"Alle 2 Wochen"_s);
    EXPECT_EQ(frequencyLabel(AppointmentFrequency::weeklyThrice), u"3× pro Woche"_s);
}

TEST(PlannerTexts, BannerWordings)
{
    const std::vector<PrescriptionWithDetails> one{textsPrescription(u"physiotherapie"_s, 6, 2)};
    // The second plan is undated and has nothing booked, so the list wording has to mix an entry
    // with a date and one without.
    const std::vector<PrescriptionWithDetails> two{textsPrescription(u"physiotherapie"_s, 6, 2),
                                                   textsPrescription(u"sporttherapie"_s, 4, 0, 0, std::nullopt)};
    const DateTime date = DateTime::local(2025, 3, 1);
    struct Case {
        const char* name;
        std::optional<DateTime> date;
        std::vector<PrescriptionWithDetails> plans;
        bool justCreated;
        QString want;
    };
    // With two plans the text describes each one with its own counts, such as 4 von 4 for the
    // second, and the date passed alongside does not appear. With one plan or an empty list it
    // uses the date and counts passed in. The undated row has no plans, which shows that the
    // wording for a new prescription does not need one.
    const Case cases[] = {
        {"just created", date, one, true, u"Rezept angelegt vom 01.03.2025 — für die 4 offenen Termine stehen unten Vorschläge bereit."_s},
        {"just created, undated", std::nullopt, {}, true, u"Rezept angelegt — für die 4 offenen Termine stehen unten Vorschläge bereit."_s},
        {"two created", date, two, true,
         u"2 Rezepte angelegt — Physiotherapie vom 01.03.2025 (4 von 6 Terminen offen) und Sporttherapie (4 von 4 Terminen "
         "offen). Je Rezept gibt es unten eine eigene Kontrollleiste mit Vorschlägen für die offenen Termine."_s},
        {"two existing", date, two, false,
         u"Es bestehen 2 aktive Rezepte — Physiotherapie vom 01.03.2025 (4 von 6 Terminen offen) und Sporttherapie (4 von 4 "
         "Terminen offen). Der Rezept-Schritt wurde übersprungen; Je Rezept gibt es unten eine eigene Kontrollleiste mit "
         "Vorschlägen für die offenen Termine."_s},
        {"one existing", date, one, false,
         u"Es besteht bereits ein aktives Rezept vom 01.03.2025 — der Rezept-Schritt wurde übersprungen. Davon sind noch 4 von "
         "6 Terminen offen, daher ist die Anzahl schon eingestellt."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bannerText(c.date, 4, 6, c.plans, c.justCreated), c.want);
    }
}

// A disabled "Vorschläge übernehmen" always says why, the first reason that holds.
TEST(PlannerTexts, TheDisabledTakeOverSaysWhy)
{
    struct Case {
        const char* name;
        TakeOverBlock block;
        QString want;
    };
    // The first two rows hold two reasons at once and so fix the order: saving comes before the
    // missing therapist, which comes before the unread availability. Fields left out keep their
    // defaults, so the last three rows rely on a therapist being present by default.
    const Case cases[] = {
        {"saving", {.creating = true, .hasTherapist = false}, u"Die Termine werden gerade gespeichert."_s},
        {"no therapist", {.hasTherapist = false, .availabilityUnread = true},
         u"Keine Vorschläge: bitte zuerst einen Therapeuten wählen."_s},
        {"availability not understood", {.availabilityUnread = true, .open = 6},
         u"Keine Vorschläge: die Verfügbarkeit wurde nicht verstanden. Bitte anders formulieren oder das Feld leer "
         "lassen, dann gilt jede Arbeitszeit."_s},
        {"all chosen", {.open = 0}, u"Keine Vorschläge nötig: alle Termine sind schon ausgewählt."_s},
        {"nothing free", {.open = 3}, u"Keine Vorschläge: in den gezeigten Wochen ist in den Arbeitszeiten nichts frei."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(takeOverDisabledHint(c.block), c.want);
    }
}

TEST(PlannerTexts, DurationChoicesAndControlsPerRow)
{
    EXPECT_EQ(durationOptions(30, std::nullopt), (QList<int>{20, 30, 60, 90, 120, 150, 180}));
    // The first argument adds its multiples 25, 50, 75, 100, 125 and 150, but not 175; 45 comes
    // from the plan. They are merged with 20 and the steps of 30 up to 180, sorted, and 150
    // appears once although both series contain it.
    EXPECT_EQ(durationOptions(25, 45), (QList<int>{20, 25, 30, 45, 50, 60, 75, 90, 100, 120, 125, 150, 180}));
    EXPECT_EQ(withPlanDuration({20, 30, 60}, 45), (QList<int>{20, 30, 45, 60}));
    // A duration already in the list must not be added a second time.
    EXPECT_EQ(withPlanDuration({20, 30, 60}, 30), (QList<int>{20, 30, 60}));
    EXPECT_EQ(withPlanDuration({20, 30, 60}, std::nullopt), (QList<int>{20, 30, 60}));

    struct Case {
        double width;
        int columns;
        double each;
    };
    // The widths sit on both sides of each change in the number of columns, which jumps from 2 to
    // 4 at 800. Each control gets the width less 8 per gap, divided by the columns: 800 gives (800
    // - 3 * 8) / 4 = 194, and 1100 gives (1100 - 4 * 8) / 5 = 213.6.
    const Case cases[] = {{499, 1, 499}, {500, 2, 246}, {799, 2, 395.5}, {800, 4, 194}, {1099, 4, 268.75}, {1100, 5, 213.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(controlColumns(c.width), c.columns);
        // Values like 213.6 have no exact binary form, so the comparison allows for rounding in
        // the last digits.
        EXPECT_DOUBLE_EQ(controlWidth(c.width), c.each);
    }
}

TEST(PlannerTexts, ActionsAndQuestions)
{
    struct Case {
        bool creating;
        std::size_t confirmed;
        bool suggestions;
        QString want;
    };
    // The singular needs exactly one confirmed slot and no suggestions waiting; zero confirmed
    // reads as plural. Saving replaces the label whatever the counts are.
    const Case cases[] = {
        {false, 1, false, u"Termin erstellen"_s}, {false, 1, true, u"Termine erstellen"_s},
        {false, 0, false, u"Termine erstellen"_s}, {false, 3, false, u"Termine erstellen"_s},
        {true, 1, false, u"Wird gespeichert…"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(primaryActionLabel(c.creating, c.confirmed, c.suggestions), c.want);
    EXPECT_EQ(takeOverQuestion(3),
              u"Es sind keine Termine ausgewählt, aber es liegen 3 Vorschläge vor. Sollen diese übernommen und als Termine "
              "angelegt werden?"_s);
    EXPECT_EQ(openSuggestionsQuestion(1, 1), u"Sie haben 1 Termin ausgewählt. 1 weitere Vorschlag ist noch offen."_s);
    // Two different numbers show that the chosen count comes first and the open suggestions
    // second, which the 1 and 1 above cannot tell apart.
    EXPECT_EQ(openSuggestionsQuestion(2, 4), u"Sie haben 2 Termine ausgewählt. 4 weitere Vorschläge sind noch offen."_s);
    Patient anna;
    anna.firstName = u"Anna"_s;
    anna.lastName = u"Berg"_s;
    EXPECT_EQ(waitlistDeleteQuestion(anna), u"Der Warteeintrag von Anna Berg wird gelöscht."_s);
    // A patient without a name gets a neutral phrase, so the sentence has no gap.
    EXPECT_EQ(waitlistDeleteQuestion(Patient{}), u"Der Warteeintrag von diesem Patienten wird gelöscht."_s);
}
