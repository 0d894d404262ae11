// The cards and tables of the patient record, each built from plain values: what they show and offer.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/data/entities/gender_label.h"
#include "app/ui/office/screens/communication/email_correction_dialog.h"
#include "app/ui/office/screens/patients/detail/sections/master_data_sections.h"
#include "app/ui/office/screens/patients/detail/tabs/messages_tab.h"
#include "app/ui/office/screens/patients/detail/tabs/prescriptions_tab.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "platform/async/detach.h"
#include "platform/time/clock.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using namespace patient_detail;

namespace {

// Only the id and the date are set; all other fields keep their defaults. A date of std::nullopt
// gives an undated prescription. Tests that sort several entries pass distinct ids, because the id
// is how they recognise an entry afterwards.
PrescriptionWithDetails prescriptionOn(std::optional<DateTime> date, qint64 id = 1)
{
    PrescriptionWithDetails entry;
    entry.prescription.id = id;
    entry.prescription.date = date;
    return entry;
}

// Runs a task to its end on the event loop.
void finish(QCoro::Task<void> task)
{
    bool done = false;
    // The wrapper coroutine captures nothing and takes the task and the flag's address as
    // parameters. Parameters are moved or copied into the coroutine frame, whereas captures would
    // live in this temporary closure, which is gone once the statement ends, while the coroutine
    // may still be suspended.
    detach([](QCoro::Task<void> inner, bool* finished) -> QCoro::Task<void> {
        co_await std::move(inner);
        *finished = true;
    }(std::move(task), &done));
    // Waiting here also keeps the local flag alive for the coroutine, which writes to it through a
    // raw pointer after the inner task has finished.
    lumrik::test::runUntil([&] { return done; });
}

} // namespace

TEST(PatientRecordCards, PersonAndContactRules)
{
    EXPECT_EQ(genderTypeLabel(GenderType::notSpecified), u"Keine Angabe"_s);
    EXPECT_EQ(genderTypeLabel(std::nullopt, QString()), QString());
    // Missing parts leave no stray separators: a street alone comes back without a trailing blank
    // or comma, and four empty parts give an empty string.
    EXPECT_EQ(addressLine(u"Hauptstr."_s, u""_s, u""_s, u""_s), u"Hauptstr."_s);
    EXPECT_EQ(addressLine(u""_s, u""_s, u""_s, u""_s), QString());
    EXPECT_EQ(addressLine(u"Hauptstr."_s, u"5"_s, u"07743"_s, u"Jena"_s), u"Hauptstr. 5, 07743 Jena"_s);
    // Text made only of blanks counts as empty, and one filled contact out of the two is enough to
    // clear the mark. With the first argument false nothing is marked, even when both are empty.
    EXPECT_TRUE(contactHighlighted(true, u" "_s, u""_s));
    EXPECT_FALSE(contactHighlighted(true, u"a@b.de"_s, u""_s));
    EXPECT_FALSE(contactHighlighted(false, u""_s, u""_s));
    EXPECT_EQ(contactRule(u" "_s, u""_s), u"Telefon oder E-Mail erforderlich"_s);
    EXPECT_EQ(contactRule(u""_s, u"a@b.de"_s), std::nullopt);
    // The clock stands still at 10 June 2026, 09:00, so results that depend on today stay the same
    // on every run. Without a birth date the picker starts on 1 January 2011, fifteen years before
    // the clock's year; a known birth date is used as it is.
    const FakeClock clock(DateTime::local(2026, 6, 10, 9).microsecondsSinceEpoch());
    EXPECT_EQ(birthDatePickerStart(std::nullopt, clock), QDate(2011, 1, 1));
    EXPECT_EQ(birthDatePickerStart(DateTime::local(1980, 4, 2), clock), QDate(1980, 4, 2));
    EXPECT_EQ(dayMonthYear(DateTime::local(2026, 3, 5)), u"05.03.2026"_s);
    EXPECT_EQ(MasonryGrid::columnCount(700), 2);
    // 1099 and 1100 pin the exact width at which the third column appears.
    EXPECT_EQ(MasonryGrid::columnCount(1099), 2);
    EXPECT_EQ(MasonryGrid::columnCount(1100), 3);

    // Edit mode offers three genders; both empty contacts are marked and the phone says why.
    auto first = std::make_shared<TextController>(u"Mia"_s);
    auto last = std::make_shared<TextController>(u"Zorn"_s);
    PersonSection person({.editMode = true, .gender = GenderType::notSpecified, .firstName = first, .lastName = last}, {});
    // Children are looked up by object name and exact widget type, so the German label serves as
    // the key here. A renamed field or another field class yields null, hence the assertion before
    // the pointer is used.
    auto* gender = person.findChild<FieldDropDown<std::optional<GenderType>>*>(u"Geschlecht"_s);
    ASSERT_NE(gender, nullptr);
    EXPECT_EQ(gender->options().items.size(), 3);
    // The birth date lies exactly one year before the fixed clock, so the birthday itself already
    // counts as a completed year, and the age of one takes the singular "Jahr". The section gets
    // the clock by address, so the clock has to outlive it.
    PersonSection reading({.birthDate = DateTime::local(2025, 6, 10), .firstName = first, .lastName = last, .clock = &clock}, {});
    auto* birth = reading.findChild<SectionReadField*>(u"Geburtsdatum"_s);
    ASSERT_NE(birth, nullptr);
    EXPECT_EQ(birth->shownText(), u"10.06.2025 (1 Jahr)"_s);

    // Each call makes a new controller, so no two fields share their text.
    const auto empty = [] { return std::make_shared<TextController>(); };
    AddressSection contact({.editMode = true, .highlightMissingFields = true, .email = empty(), .phone = empty(),
                            .zip = empty(), .city = empty(), .street = empty(), .houseNumber = empty(), .doctor = empty()},
                           {});
    auto* email = contact.findChild<FieldText*>(u"E-Mail"_s);
    auto* phone = contact.findChild<FieldText*>(u"Telefonnummer"_s);
    ASSERT_TRUE(email && phone);
    EXPECT_TRUE(email->options().highlightWhenEmpty);
    EXPECT_TRUE(phone->options().highlightWhenEmpty);
    EXPECT_EQ(phone->validate(), u"Telefon oder E-Mail erforderlich"_s);
    // Typing an address builds the card anew (the tab sees the contact's emptiness change).
    auto filled = std::make_shared<TextController>(u"mia@example.org"_s);
    // Only the e-mail is filled. The phone stays empty and yet loses both its mark and its error,
    // because the rule asks for one of the two contacts and not for both.
    AddressSection typed({.editMode = true, .highlightMissingFields = true, .email = filled, .phone = empty(),
                          .zip = empty(), .city = empty(), .street = empty(), .houseNumber = empty(), .doctor = empty()},
                         {});
    auto* typedPhone = typed.findChild<FieldText*>(u"Telefonnummer"_s);
    ASSERT_NE(typedPhone, nullptr);
    EXPECT_FALSE(typedPhone->options().highlightWhenEmpty);
    EXPECT_EQ(typedPhone->validate(), std::nullopt);
}

TEST(PatientRecordCards, ReadRowsShowTheirKindAndATapAsksForTheirInput)
{
    const auto empty = [] { return std::make_shared<TextController>(); };
    // The two callbacks are told apart by what they leave behind: editAt appends the name of the
    // requested input, editPatient raises the counter. Both variables are declared before the
    // window, so they outlive the cards whose callbacks refer to them.
    std::vector<QString> asked;
    int plainEdits = 0;
    QWidget window;
    // The layout is installed on the window, so adding a card to it makes the window the card's
    // parent. The window then deletes the cards, which is why they are created with new and never
    // deleted here.
    auto* column = new QVBoxLayout(&window);
    auto* contact = new AddressSection({.email = empty(), .phone = empty(), .zip = empty(), .city = empty(),
                                        .street = empty(), .houseNumber = empty(), .doctor = empty()},
                                       {.editPatient = [&] { ++plainEdits; },
                                        .editAt = [&](const QString& input) { asked.push_back(input); }});
    auto* insurance = new AdditionalSection({.insuranceType = InsuranceType::law, .insuranceCompany = empty(),
                                             .insuranceNumber = empty(), .insuredPerson = empty()},
                                            {.editPatient = [&] { ++plainEdits; },
                                             .editAt = [&](const QString& input) { asked.push_back(input); }});
    auto* person = new PersonSection({.firstName = empty(), .lastName = empty()},
                                     {.editPatient = [&] { ++plainEdits; },
                                      .editAt = [&](const QString& input) { asked.push_back(input); }});
    // The same card as the first one, but with no editAt, to exercise the fallback to editPatient.
    auto* plain = new AddressSection({.email = empty(), .phone = empty(), .zip = empty(), .city = empty(),
                                      .street = empty(), .houseNumber = empty(), .doctor = empty()},
                                     {.editPatient = [&] { ++plainEdits; }});
    // The casts give the braced list one common element type; without them it could not be deduced
    // from the different card classes.
    for (QWidget* card : {static_cast<QWidget*>(contact), static_cast<QWidget*>(insurance), static_cast<QWidget*>(person),
                          static_cast<QWidget*>(plain)})
        column->addWidget(card);
    window.resize(500, 1600);
    // The window is shown and its pending events are handled before any click, so that the rows
    // have been laid out when the simulated mouse aims at them.
    window.show();
    lumrik::test::drainEvents();

    // E-mail and phone read as the kit's read-only e-mail and phone fields, the rest as read rows.
    auto* email = contact->findChild<FieldText*>(u"E-Mail"_s);
    auto* phone = contact->findChild<FieldText*>(u"Telefonnummer"_s);
    ASSERT_TRUE(email && phone);
    EXPECT_TRUE(email->options().readOnly && email->options().isEmail);
    EXPECT_TRUE(phone->options().readOnly && phone->options().isPhone);
    // The address is no text field in read mode; the cases below find it as a read row instead.
    EXPECT_EQ(contact->findChild<FieldText*>(u"Adresse"_s), nullptr);

    // "row" is the object name of the row that gets clicked, "input" the name expected to reach
    // editAt. They differ only for the address, whose single row stands for several inputs and
    // asks for the street.
    struct Case {
        const char* name;
        QWidget* card;
        QString row;
        QString input;
    };
    const Case cases[] = {
        {"address: the street", contact, u"Adresse"_s, u"Straße"_s},
        {"doctor", contact, u"Hausarzt"_s, u"Hausarzt"_s},
        {"insurer", insurance, u"Versicherung"_s, u"Versicherung"_s},
        {"insurance number", insurance, u"Versichertennummer"_s, u"Versichertennummer"_s},
        {"last name", person, u"Nachname"_s, u"Nachname"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* row = c.card->findChild<SectionReadField*>(c.row);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_FALSE(asked.empty());
        // The list is not cleared between cases, so the last entry is the one that counts.
        // Neighbouring cases expect different names, so a click that recorded nothing would leave
        // the previous name there and fail the comparison.
        EXPECT_EQ(asked.back(), c.input);
    }
    ASSERT_TRUE(phone->options().onEdit);
    // The phone's edit callback is called directly instead of through a click, after checking that
    // it is set.
    phone->options().onEdit();
    EXPECT_EQ(asked.back(), u"Telefonnummer"_s);
    // Every card clicked so far had both callbacks. The counter still being zero shows that editAt
    // replaces editPatient and does not run in addition to it.
    EXPECT_EQ(plainEdits, 0);

    // Without the focus request a tap just opens the editor.
    QTest::mouseClick(plain->findChild<SectionReadField*>(u"Hausarzt"_s), Qt::LeftButton);
    EXPECT_EQ(plainEdits, 1);
}

TEST(PatientRecordCards, InsuranceAndAppointmentRows)
{
    const auto text = [] { return std::make_shared<TextController>(); };
    // The values are taken by copy so that fresh controllers can be filled in, which lets the
    // table below name only the fields that matter to a case. The section is a temporary; the
    // lambda returns the labels by value, so they survive it.
    const auto labelsOf = [&](AdditionalSection::Values values) {
        values.insuranceCompany = text();
        values.insuranceNumber = text();
        values.insuredPerson = text();
        return AdditionalSection(values, {.updateCoPaymentExempt = [](bool) {}}).fieldLabels();
    };
    struct Case {
        const char* name;
        AdditionalSection::Values values;
        QStringList labels;
    };
    // The lists are compared with their order. Private insurance shows "Beihilfe" where the
    // statutory type shows the insurance number. "Befreiung gültig bis" needs a patient who is
    // exempt, and switching gkvEnabled off removes both exemption rows even though coPaymentExempt
    // is still true.
    const Case cases[] = {
        {"private", {.insuranceType = InsuranceType::private_},
         {u"Versichert"_s, u"Versicherung"_s, u"Beihilfe"_s, u"Versicherter (falls abweichend)"_s}},
        {"statutory in a statutory practice", {.insuranceType = InsuranceType::law, .coPaymentExempt = true},
         {u"Versichert"_s, u"Versicherung"_s, u"Versichertennummer"_s, u"Zuzahlungsbefreit"_s, u"Befreiung gültig bis"_s,
          u"Versicherter (falls abweichend)"_s}},
        {"statutory without statutory billing", {.insuranceType = InsuranceType::law, .coPaymentExempt = true, .gkvEnabled = false},
         {u"Versichert"_s, u"Versicherung"_s, u"Versichertennummer"_s, u"Versicherter (falls abweichend)"_s}},
        {"not exempt, editing", {.editMode = true, .insuranceType = InsuranceType::law},
         {u"Versichert"_s, u"Versicherung"_s, u"Versichertennummer"_s, u"Zuzahlungsbefreit"_s,
          u"Versicherter (falls abweichend)"_s}},
        {"no type", {},
         {u"Versichert"_s, u"Versicherung"_s, u"Versichertennummer"_s, u"Versicherter (falls abweichend)"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labelsOf(c.values), c.labels);
    }
    // Both modes must give the same rows; only the single-therapist flag takes the therapist row
    // away.
    for (const bool editMode : {false, true}) {
        AppointmentSection single({.editMode = editMode, .availability = text(), .isSingleTherapistPractice = true}, {});
        EXPECT_EQ(single.fieldLabels(), QStringList{u"Verfügbarkeit"_s});
        AppointmentSection several({.editMode = editMode, .availability = text()}, {});
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into further macro arguments.
        EXPECT_EQ(several.fieldLabels(), (QStringList{u"Verfügbarkeit"_s, u"Therapeut"_s}));
    }
}

TEST(PatientRecordCards, PreferencesReferralsAndAdministration)
{
    Patient patient;
    patient.id = 7;
    patient.firstName = u"Mia"_s;
    patient.lastName = u"Zorn"_s;
    patient.preferredTherapistGender = u"male"_s;
    patient.salutation = u"office"_s;
    // No forms are handed to the section, so this id cannot be matched to one and the label falls
    // back to the default.
    patient.anamnesisFormId = 99;
    patient.postalDispatch = false;
    PreferencesSection preferences({.patient = patient, .editMode = true}, {});
    // Guards the two index accesses below, which would be out of range on a shorter list.
    ASSERT_GE(preferences.switchRows().size(), 2u);
    EXPECT_EQ(preferences.switchRows()[0].label, u"Männlicher Therapeut"_s);
    EXPECT_TRUE(preferences.switchRows()[0].on);
    EXPECT_FALSE(preferences.switchRows()[1].on);
    EXPECT_EQ(preferences.salutationLabel(), u"Praxis-Einstellung"_s);
    EXPECT_EQ(preferences.anamnesisFormLabel(), u"Standard (Termintyp)"_s);
    // Copied instead of bound to a reference, so the row stays valid even if switchRows() returns
    // a temporary list.
    const PreferencesSection::SwitchRow letters = preferences.switchRows().back();
    EXPECT_EQ(letters.label, u"Briefversand"_s);
    EXPECT_TRUE(letters.on) << "no e-mail: letters whatever is stored";
    EXPECT_FALSE(letters.enabled);
    EXPECT_TRUE(preferences.showsNoEmailPill());
    patient.email = u"mia@example.org"_s;
    // With an e-mail address the stored postalDispatch of false takes effect, so the last switch
    // is now off. In a single-therapist practice the therapist gender switches are dropped, which
    // moves the birthday greetings to the front.
    PreferencesSection withEmail({.patient = patient, .editMode = true, .isSingleTherapistPractice = true}, {});
    EXPECT_EQ(withEmail.switchRows().front().label, u"Geburtstagsgrüße"_s);
    EXPECT_FALSE(withEmail.switchRows().back().on);
    EXPECT_FALSE(withEmail.showsNoEmailPill());

    // This entry has only a name: it counts as open because it was not marked as contacted, and it
    // gets no second line. The other one is contacted and has its phone and e-mail joined by a
    // middle dot.
    PatientReferral quiet;
    quiet.name = u"Ole Berg"_s;
    PatientReferral reachable;
    reachable.name = u"Ina Wolf"_s;
    reachable.phone = u"0171"_s;
    reachable.email = u"ina@example.org"_s;
    reachable.contacted = true;
    ReferralListSection referrals({quiet, reachable}, {});
    EXPECT_EQ(referrals.openCount(), 1);
    EXPECT_EQ(referrals.entryLines(),
              (QList<QStringList>{{u"Ole Berg"_s}, {u"Ina Wolf"_s, u"0171 · ina@example.org"_s}}));

    PatientAdminSection withId(patient, {.canViewHistory = true, .openHistory = [](const QString&, qint64) {}});
    EXPECT_TRUE(withId.offersHistory());
    // The permission and the callback stay the same, so the missing id alone is what withdraws the
    // history. The delete control is present even then.
    patient.id.reset();
    PatientAdminSection withoutId(patient, {.canViewHistory = true, .openHistory = [](const QString&, qint64) {}});
    EXPECT_FALSE(withoutId.offersHistory());
    EXPECT_NE(withoutId.findChild<QWidget*>(u"PatientLoeschen"_s), nullptr);
}

TEST(PatientRecordPrescriptions, SortingCellsAndColumns)
{
    const FakeClock clock(DateTime::local(2026, 6, 10, 9).microsecondsSinceEpoch());
    PrescriptionSection section({}, clock);
    // The ids 1, 2 and 3 identify the entries after sorting, since two of them have no date to
    // tell them apart.
    const PrescriptionWithDetails undatedA = prescriptionOn(std::nullopt, 1);
    const PrescriptionWithDetails undatedB = prescriptionOn(std::nullopt, 2);
    const PrescriptionWithDetails dated = prescriptionOn(DateTime::local(2026, 1, 5), 3);
    EXPECT_EQ(section.compare(undatedA, undatedB), 0);
    EXPECT_LT(section.compare(dated, undatedA), 0);
    // No sort has been requested yet, so this also fixes the initial order as ascending by date.
    // The dated entry is passed in the middle, so it can only come first through sorting.
    section.setValues({.prescriptions = {undatedA, dated, undatedB}});
    EXPECT_EQ(section.rows().front().prescription.id, 3) << "dated first ascending";
    section.sortBy(u"date"_s, false);
    EXPECT_EQ(section.rows().back().prescription.id, 3) << "and last descending";

    PrescriptionWithDetails ten = dated;
    ten.prescription.numberOfAppointments = 10;
    // Eight appointments are added and the last is cancelled by the office, so seven count. The
    // total of ten comes from numberOfAppointments and not from the length of the list, giving "7
    // von 10".
    for (int i = 0; i < 8; ++i) {
        Appointment appointment;
        appointment.status = i == 7 ? u"canceledByOffice"_s : u"planned"_s;
        ten.appointments.push_back(appointment);
    }
    EXPECT_EQ(PrescriptionSection::appointmentsText(ten), u"7 von 10"_s);
    PrescriptionWithDetails orphan = prescriptionOn(std::nullopt, 4);
    orphan.prescription.type = u"orphan"_s;
    // Both entries lack a date; the type "orphan" decides which of the two texts appears.
    EXPECT_EQ(section.dateText(orphan), u"Ohne Rezept"_s);
    EXPECT_EQ(section.dateText(undatedA), u"Rezept ohne Datum"_s);
    EXPECT_EQ(section.pillLabels(orphan), QStringList{u"Ohne Rezept"_s});
    // The orphan is passed second, so finding it in front proves that the status sort moved it.
    section.setValues({.prescriptions = {ten, orphan}});
    section.sortBy(u"status"_s, true);
    EXPECT_EQ(section.rows().front().prescription.id, 4) << "the orphan's empty status sorts first";

    // One prescription type in the practice: no "Rezepttyp"; at 850 "Arzt" hides, "Behandlungen" shows.
    Therapist physio;
    physio.roles = u"physiotherapist"_s;
    section.setValues({.prescriptions = {ten}, .therapists = {physio}});
    EXPECT_FALSE(section.showsTypeColumn());
    QList<QString> titles;
    for (const TableHeaderColumn& column : TableLayout::visible(section.table()->header()->columns(), 850))
        titles << column.title;
    EXPECT_FALSE(titles.contains(u"Arzt"_s));
    EXPECT_TRUE(titles.contains(u"Behandlungen"_s));
    EXPECT_FALSE(titles.contains(u"Rezepttyp"_s));
}

TEST(PatientRecordMessages, CellsTapsAndAManyRowList)
{
    SentEmail letter;
    letter.templateIdentifier = u"recall"_s;
    // A title made only of blanks is treated as missing, so the template's identifier is shown in
    // its place. The recipient address is left unset to get the placeholder text.
    letter.templateTitle = u"  "_s;
    letter.status = u"sent"_s;
    EXPECT_EQ(MessagesTab::recipientText(letter), u"(keine E-Mail)"_s);
    EXPECT_EQ(MessagesTab::templateText(letter), u"recall"_s);
    Patient nameless;
    EXPECT_EQ(MessagesTab::patientDisplayName(nameless), u"Unbekannter Patient"_s);

    // Both lists are filled by reference from the tab's callbacks and are therefore declared
    // before the tab, so they outlive it.
    std::vector<QString> corrected;
    std::vector<SentEmailRecipientInfo> opened;
    MessagesTab tab({.correct = [&](const SentEmail& email) { corrected.push_back(email.subject); },
                     .openDetail = [&](const SentEmail&, const SentEmailRecipientInfo& r) { opened.push_back(r); }});
    SentEmail failed = letter;
    failed.subject = u"Erinnerung"_s;
    failed.status = u"failed"_s;
    failed.recipientEmail = u"mia@example.org"_s;
    SentEmail ignored = failed;
    // The status is still "failed" here; the metadata flag alone turns the tap from correcting the
    // message into opening its details.
    ignored.metadata = Row{{"ignored", true}};
    tab.setValues({failed, ignored}, nameless);
    // Row 0 is the failed message and row 1 the ignored one, in the order they were passed. Each
    // tap must reach exactly one callback, so each list ends up with one entry.
    tab.tapRow(0);
    tab.tapRow(1);
    EXPECT_EQ(corrected, std::vector<QString>{u"Erinnerung"_s});
    ASSERT_EQ(opened.size(), 1u);
    // The name comes from the patient passed to setValues, here the placeholder for a nameless
    // one, and the address from the message itself.
    EXPECT_EQ(opened.front(), (SentEmailRecipientInfo{u"Unbekannter Patient"_s, u"mia@example.org"_s}));

    QList<QString> titles;
    for (const TableHeaderColumn& column : TableLayout::visible(tab.table()->header()->columns(), 1000))
        titles << column.title;
    EXPECT_TRUE(titles.contains(u"Versendet"_s));
    EXPECT_FALSE(titles.contains(u"Vorlage"_s));

    std::vector<SentEmail> many(300, failed);
    tab.setValues(many, nameless);
    tab.resize(1400, 900);
    tab.show();
    lumrik::test::drainEvents();
    EXPECT_EQ(tab.table()->model()->rowCount(), 300);
    // The limit of 80 lies far below the 300 rows, so even one widget per row would break it. The
    // count is taken after showing the tab and handling its events, when the table has had its
    // chance to create what it needs.
    EXPECT_LT(tab.findChildren<QWidget*>().size(), 80) << "rows are painted, not built";
}

TEST(EmailCorrection, BlanksDoNothingAndAFailedResendStaysOpen)
{
    SentEmail email;
    email.status = u"failed"_s;
    email.subject = u"Rechnung"_s;
    email.recipientEmail = u"mia@exmaple.org"_s;
    std::vector<QString> sent;
    // The resend callback reads this through a reference, so the test can switch from a failing to
    // a succeeding resend without building a new dialog.
    bool answer = false;
    int closed = 0;
    // The close callback counts only a result of true; an empty optional or false leaves the
    // counter alone. All callbacks refer to locals declared above, which therefore outlive the
    // dialog.
    EmailCorrectionDialog dialog(email,
                                 {.onResend = [&](QString address) -> QCoro::Task<bool> {
                                      sent.push_back(address);
                                      const bool result = answer;
                                      co_return result;
                                  },
                                  .onIgnore = []() -> QCoro::Task<bool> { co_return true; }},
                                 [&](std::optional<bool> result) { closed += result == true ? 1 : 0; });
    dialog.addressField()->controller().setText(u"   "_s);
    // resend() is a coroutine, so it is run to its end before the results are checked.
    finish(dialog.resend());
    EXPECT_TRUE(sent.empty());
    dialog.addressField()->controller().setText(u" mia@example.org "_s);
    finish(dialog.resend());
    // The address is handed over without its surrounding blanks. The list holds one entry, so the
    // blank attempt before added nothing.
    EXPECT_EQ(sent, std::vector<QString>{u"mia@example.org"_s});
    EXPECT_EQ(closed, 0);
    // After a failure the dialog must leave its busy state and keep the text exactly as typed,
    // blanks included, so that the user can try again.
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_EQ(dialog.addressField()->controller().text(), u" mia@example.org "_s);
    answer = true;
    // The same dialog and the same text are used again; only the callback's answer has changed,
    // and that alone closes the dialog.
    finish(dialog.resend());
    EXPECT_EQ(closed, 1);
}
