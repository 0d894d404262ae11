// The prescription record's view model: the default appointment count, what the live sources write, the
// form's setters and the values derived from the unsaved form.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/data/entities/insurance_scope.h"
#include "tests/app/patients/detail/prescription_detail_world.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// The focus requests of a view model, in order.
struct FocusLog {
    // Kept in the order the signal arrived, so a test can compare the whole vector and notice a
    // request too many as well as a missing one.
    std::vector<PrescriptionFocusTarget> targets;
    // The connection captures this log's address, with the model as context, so the log has to
    // stay where it was built for as long as the model can emit. It holds requests sent after its
    // construction and none from before.
    explicit FocusLog(PrescriptionDetailViewModel& model)
    {
        QObject::connect(&model, &PrescriptionDetailViewModel::focusRequested, &model,
                         [this](PrescriptionFocusTarget target) { targets.push_back(target); });
    }
};

} // namespace

// Without an entry of the user's own, the count follows the insurance: 10 with none, private or
// self payer, 6 with statutory. Each case opens its own model, so a typed count or a scan flag
// does not leak into the next one, while the world and its log are shared by all cases.
TEST(PrescriptionDetailViewModel, DefaultAppointmentCountFollowsTheInsuranceUntilTheUserTypesOne)
{
    DetailWorld world;
    struct Case {
        const char* name;
        std::function<void(PrescriptionDetailViewModel&)> act;
        QString count;
        std::optional<InsuranceType> insurance;
    };
    const Case cases[] = {
        {"a new form", [](PrescriptionDetailViewModel&) {}, u"10"_s, std::nullopt},
        {"statutory", [](PrescriptionDetailViewModel& m) { m.updateInsuranceType(InsuranceType::law); }, u"6"_s,
         InsuranceType::law},
        {"statutory, then private",
         [](PrescriptionDetailViewModel& m) {
             m.updateInsuranceType(InsuranceType::law);
             m.updateInsuranceType(InsuranceType::private_);
         },
         u"10"_s, InsuranceType::private_},
        {"a typed count stays",
         [](PrescriptionDetailViewModel& m) {
             // Writing the field's text counts as the user's entry, so the later switch to
             // statutory leaves 12 where the default would have become 6.
             m.field(F::numberOfAppointments).setText(u"12"_s);
             m.updateInsuranceType(InsuranceType::law);
         },
         u"12"_s, InsuranceType::law},
        {"a count from a scan stays",
         [](PrescriptionDetailViewModel& m) {
             // The flag alone protects the count: the field still holds the initial 10 here, and
             // statutory insurance no longer turns it into 6.
             m.setAppointmentCountFromScan(true);
             m.updateInsuranceType(InsuranceType::law);
         },
         u"10"_s, InsuranceType::law},
        {"the dentist form on a private one",
         [](PrescriptionDetailViewModel& m) {
             // The dentist form moves a private record to statutory insurance and the count goes
             // with it: 10 under private, then 6.
             m.updateInsuranceType(InsuranceType::private_);
             m.setFormType(PrescriptionFormType::dentist);
         },
         u"6"_s, InsuranceType::law},
        {"the form type other keeps the insurance",
         [](PrescriptionDetailViewModel& m) {
             m.updateInsuranceType(InsuranceType::selfPayer);
             m.setFormType(PrescriptionFormType::other);
         },
         u"10"_s, InsuranceType::selfPayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = world.open();
        c.act(*model);
        EXPECT_EQ(model->field(F::numberOfAppointments).text(), c.count);
        EXPECT_EQ(model->state().insuranceType, c.insurance);
    }
    // The log gathers the lines of all cases. Four cases call updateInsuranceType with law; the
    // dentist case reaches law through setFormType without writing this line, which makes 4 and
    // not 5.
    EXPECT_EQ(world.linesStartingWith(u"Insurance type changed to law"_s).size(), 4);
}

TEST(PrescriptionDetailViewModel, NewFormStartsFromThePatientInEditModeAndAsksForFocus)
{
    DetailWorld world;
    // Set before miaWithDetails() hands the patient to the model, because the form is filled from
    // what is passed in. These values are not written to the backend.
    world.mia.zip = u"10115"_s;
    world.mia.insuranceCompany = u"AOK Nordost"_s;
    world.mia.birthDate = DateTime::local(1980, 5, 17);
    // Built by hand because open() settles before it returns, and a log connected after that would
    // miss the first focus request.
    auto model = std::make_unique<PrescriptionDetailViewModel>(world.dependencies(), world.miaWithDetails(), std::nullopt);
    FocusLog focus(*model);
    world.settleAll();

    EXPECT_TRUE(model->state().prescriptionEditMode);
    EXPECT_FALSE(model->state().showScanCarryoverBanner);
    EXPECT_EQ(model->field(F::firstName).text(), u"Mia"_s);
    EXPECT_EQ(model->field(F::patientZipCode).text(), u"10115"_s);
    EXPECT_EQ(model->field(F::insuranceCompany).text(), u"AOK Nordost"_s);
    EXPECT_EQ(model->state().birthDate, DateTime::local(1980, 5, 17));
    EXPECT_EQ(model->state().therapyType, AppointmentType::physiotherapie);
    EXPECT_EQ(focus.targets, std::vector{PrescriptionFocusTarget::firstField});
    EXPECT_EQ(model->state().allTreatments.size(), 3);
    EXPECT_TRUE(model->state().toString().startsWith(u"PrescriptionDetailState(patient: "_s));
    EXPECT_TRUE(model->state().toString().contains(u"showScanCarryoverBanner: false)"_s));
}

// One model stays open throughout. Each step pushes a value through a live source and settles, so
// the checks cover the update path and not just the values at opening.
TEST(PrescriptionDetailViewModel, PracticeRowRoleAndTherapistsWriteThePlainValues)
{
    DetailWorld world;
    auto model = world.open();
    EXPECT_TRUE(model->gkvEnabled()) << "no practice row";
    EXPECT_TRUE(model->allowsNonStatutoryInsurance());

    struct Case {
        const char* name;
        std::optional<bool> gkvEnabled;
        std::optional<QString> scope;
        bool wantEnabled;
        bool wantNonStatutory;
    };
    // In these cases just the statutory-only scope rules out other insurances. Missing values
    // restrict nothing: without a switch statutory billing counts as on, and without a scope the
    // other insurances are allowed.
    const Case cases[] = {
        {"statutory only", true, dbValue(InsuranceScope::statutoryOnly), true, false},
        {"both", true, u"both"_s, true, true},
        {"statutory billing off", false, std::nullopt, false, true},
        {"switch absent", std::nullopt, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office office;
        office.gkvEnabled = c.gkvEnabled;
        office.insuranceScope = c.scope;
        world.practice.add(office);
        world.settleAll();
        EXPECT_EQ(model->gkvEnabled(), c.wantEnabled);
        EXPECT_EQ(model->allowsNonStatutoryInsurance(), c.wantNonStatutory);
    }

    EXPECT_FALSE(model->canDeleteRecords());
    world.permissions.add(OfficePermissions::resolve(UserRole::admin, std::nullopt));
    world.settleAll();
    EXPECT_TRUE(model->canDeleteRecords());

    EXPECT_EQ(model->prescriptionTypes(), QList<AppointmentType>{AppointmentType::physiotherapie});
    // The offered types follow the therapists' roles. So far there is physiotherapy alone; once
    // the new therapist's role is stored and the live list has settled, sport therapy joins it.
    Therapist sport = world.addTherapist(u"Lauf"_s);
    sport.roles = u"sport_therapist"_s;
    world.run(world.entities.update<Therapist>(sport));
    world.settleAll();
    EXPECT_TRUE(model->prescriptionTypes().contains(AppointmentType::sporttherapie));

    // Created after the last settle, so the spy counts signals of the tab setter and none from the
    // live updates before.
    QSignalSpy changed(model.get(), &ViewModelBase::changed);
    model->setActiveTab(0);
    EXPECT_EQ(changed.count(), 0) << "the current tab";
    model->setActiveTab(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->activeTab(), 2);
}

TEST(PrescriptionDetailViewModel, PracticePostcodeWithOneLocalityFillsTheCityAndMovesTheFocus)
{
    DetailWorld world;
    // Registered before the postcode is typed, because typing starts the lookup. The answer echoes
    // the requested postcode with exactly one locality, the case in which the city can be filled
    // without asking the user.
    world.backend.registerServerFunction(u"lookup_address"_s, [](FunctionContext&, const Row& body) {
        return FunctionResponse{200, Row{{"ok", true},
                                         {"results", Row::array({Row{{"postalCode", body.value("postal_code", Row())},
                                                                     {"name", "Berlin"}}})}}};
    });
    auto model = world.open();
    // Connected after open() has settled, so the new form's request for its first field is not in
    // the log and officeStreet is the sole entry.
    FocusLog focus(*model);
    model->field(F::officeZipCode).setText(u"10115"_s);
    world.settleAll();

    // The field typed into decides which address the answer fills: the practice's city is written
    // and the patient's stays empty. With the city known, the focus goes straight on to the
    // street.
    EXPECT_FALSE(model->addressTargetIsPatient());
    EXPECT_EQ(model->field(F::officeCity).text(), u"Berlin"_s);
    EXPECT_TRUE(model->field(F::patientCity).text().isEmpty());
    EXPECT_EQ(focus.targets, std::vector{PrescriptionFocusTarget::officeStreet});
}

// A newly chosen treatment takes its count from the appointments field, with 1 as the floor, and
// an initial consultation is held at 1 whatever is asked. The steps build on each other, since the
// model keeps its choice from one call to the next.
TEST(PrescriptionDetailViewModel, TreatmentSettersKeepCountsPositiveAndInitialConsultationsAtOne)
{
    DetailWorld world;
    auto model = world.open();
    // A new form starts with 10 in this field. Clearing it leaves no number to take over, so both
    // treatments get 1.
    model->field(F::numberOfAppointments).clear();
    model->updateTreatments({world.massage, world.consultation});
    EXPECT_EQ(model->state().selectedTreatmentCounts,
              (std::map<qint64, qint64>{{*world.massage.id, 1}, {*world.consultation.id, 1}}))
        << "an empty count field gives one unit";

    model->field(F::numberOfAppointments).setText(u"8"_s);
    // Massage is already chosen and keeps its 1, fango is new and takes the 8, and the
    // consultation stays at 1 despite the 8.
    model->updateTreatments({world.massage, world.fango, world.consultation});
    EXPECT_EQ(model->state().selectedTreatmentCounts,
              (std::map<qint64, qint64>{{*world.massage.id, 1}, {*world.fango.id, 8}, {*world.consultation.id, 1}}))
        << "a chosen treatment keeps its count, a new one takes the field's";

    struct Case {
        const char* name;
        qint64 id;
        qint64 count;
        qint64 want;
    };
    // 0 and -3 are raised to 1, fango's 5 is taken as it is, and the 4 for the consultation is cut
    // back to 1.
    const Case cases[] = {
        {"zero", *world.massage.id, 0, 1},
        {"negative", *world.massage.id, -3, 1},
        {"a count", *world.fango.id, 5, 5},
        {"an initial consultation", *world.consultation.id, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->updateTreatmentCount(c.id, c.count);
        EXPECT_EQ(model->state().selectedTreatmentCounts.at(c.id), c.want);
    }

    // No chosen treatment fits sport therapy.
    model->setTherapyType(AppointmentType::sporttherapie);
    EXPECT_TRUE(model->state().selectedTreatments.isEmpty());
    EXPECT_TRUE(model->state().selectedTreatmentCounts.empty());
    EXPECT_TRUE(model->availableTherapyTypes().contains(AppointmentType::sporttherapie)) << "the chosen type stays offered";
}

// The insurance picks the list and the typed text filters it: 70 statutory and 26 private entries,
// and 70 + 26 = 96 for a self payer. Matching ignores case and surrounding blanks, as " AOK "
// finds the same 11 as "aok". The expected sizes are tied to the insurer lists and change with
// them.
TEST(PrescriptionDetailViewModel, InsurerSuggestionsComeFromTheListOfTheInsurance)
{
    DetailWorld world;
    auto model = world.open();
    struct Case {
        const char* name;
        std::optional<InsuranceType> insurance;
        QString typed;
        int want;
    };
    const Case cases[] = {
        {"aok, private", InsuranceType::private_, u"aok"_s, 0},
        {"aok, no insurance", std::nullopt, u"aok"_s, 11},
        {" AOK , statutory", InsuranceType::law, u" AOK "_s, 11},
        {"nothing typed, statutory", InsuranceType::law, QString(), 70},
        {"nothing typed, private", InsuranceType::private_, QString(), 26},
        {"nothing typed, self payer", InsuranceType::selfPayer, QString(), 96},
        {"univers, private", InsuranceType::private_, u"univers"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->updateInsuranceType(c.insurance);
        // Two cases in a row can hold the same text, and setting an unchanged text need not signal
        // anything. Appending x and taking it away again makes the last call a real edit, so the
        // suggestions are worked out for this case's insurance.
        model->field(F::insuranceCompany).setText(c.typed);
        model->field(F::insuranceCompany).setText(c.typed + u"x"_s);
        model->field(F::insuranceCompany).setText(c.typed);
        EXPECT_EQ(model->state().insuranceSuggestions.size(), c.want);
    }
    EXPECT_FALSE(world.linesStartingWith(u"Insurance suggestions: "_s).isEmpty());
}

TEST(PrescriptionDetailViewModel, AnIssuedInvoiceLocksEditingButAStornoAloneDoesNot)
{
    DetailWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    auto model = world.open(saved);
    EXPECT_FALSE(model->state().prescriptionEditMode);

    // The status is issued, the same as for the locking invoice below, so the type alone makes the
    // difference between the two.
    world.addInvoice(*saved.prescription.id, u"storno"_s, u"issued"_s);
    world.settleAll();
    EXPECT_FALSE(model->isBilled());
    model->editPrescription(true);
    EXPECT_TRUE(model->state().prescriptionEditMode);
    EXPECT_TRUE(model->highlightMissing());
    // The form still equals the stored record, so cancelling leaves edit mode at once and raises
    // no warning.
    model->cancelEditPrescription();
    EXPECT_FALSE(model->state().prescriptionEditMode) << "nothing changed";

    // The lock reaches the model through the live invoice list, so it has to settle before
    // isBilled() can turn true. Issued is enough to lock; settled would need a payment, hence the
    // false below.
    world.addInvoice(*saved.prescription.id, u"prescription"_s, u"issued"_s);
    world.settleAll();
    EXPECT_TRUE(model->isBilled());
    EXPECT_FALSE(model->isSettled());
    EXPECT_TRUE(model->currentInvoice());
    // The refusal is not silent: edit mode stays off and the user is told why by a toast.
    model->editPrescription();
    EXPECT_FALSE(model->state().prescriptionEditMode);
    EXPECT_EQ(world.toastsShown().back(), u"info: Das Rezept wurde bereits abgerechnet – es kann nicht mehr geändert werden."_s);
}

TEST(PrescriptionDetailViewModel, CancellingEditsWithChangesOnlyRaisesTheWarning)
{
    DetailWorld world;
    auto model = world.open(world.savedPrescription());
    model->editPrescription();
    model->field(F::diagnosis).setText(u"Cervicalgie"_s);
    // With an unsaved change, cancelling goes no further than the warning. The user then either
    // takes it back with clearDiscardWarning(), which leaves edit mode on, or confirms, which
    // resets the form to the stored record.
    model->cancelEditPrescription();
    EXPECT_TRUE(model->state().editWarning);
    EXPECT_TRUE(model->state().prescriptionEditMode);

    model->clearDiscardWarning();
    EXPECT_FALSE(model->state().editWarning);
    EXPECT_TRUE(model->state().prescriptionEditMode);

    // Gives the discard something besides the text to drop. A picked image that outlived it would
    // still count as the record's scan.
    model->setPendingPrescriptionImage(QByteArray("jpeg"));
    model->confirmDiscardUnsavedChanges();
    EXPECT_FALSE(model->state().prescriptionEditMode);
    EXPECT_EQ(model->field(F::diagnosis).text(), u"Lumbago"_s) << "the stored value is back";
    EXPECT_FALSE(model->pendingPrescriptionImage());
    EXPECT_EQ(world.toastsShown().back(), u"info: Änderungen verworfen"_s);
}

TEST(PrescriptionDetailViewModel, StatutorySectionFollowsTheFormTypeThenTheInsurance)
{
    DetailWorld world;
    auto model = world.open();
    struct Case {
        const char* name;
        bool gkvEnabled;
        std::optional<PrescriptionFormType> form;
        std::optional<InsuranceType> insurance;
        bool want;
    };
    // The rules in order of rank: the practice's switch turned off hides the section whatever else
    // is set, then a chosen form type decides even against the insurance, and without a form type
    // the insurance does.
    const Case cases[] = {
        {"statutory billing off", false, PrescriptionFormType::statutory, InsuranceType::law, false},
        {"discharge form on private insurance", true, PrescriptionFormType::dischargeManagement, InsuranceType::private_, true},
        {"private form", true, PrescriptionFormType::private_, InsuranceType::private_, false},
        {"no form, statutory", true, std::nullopt, InsuranceType::law, true},
        {"no form, private", true, std::nullopt, InsuranceType::private_, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office office;
        office.gkvEnabled = c.gkvEnabled;
        world.practice.add(office);
        world.settleAll();
        // The form type goes first because choosing one can change the insurance, as the dentist
        // form does. Set last, the case's own insurance is what the check sees. An empty form type
        // clears the one left by the previous case.
        model->setFormType(c.form);
        model->updateInsuranceType(c.insurance);
        EXPECT_EQ(model->showGkvSection(), c.want);
        EXPECT_EQ(model->completenessInput().isGkv, c.want);
    }
}

TEST(PrescriptionDetailViewModel, MissingFieldsFollowTheUnsavedForm)
{
    DetailWorld world;
    auto model = world.open();
    EXPECT_FALSE(model->hasPrescriptionImage());
    EXPECT_TRUE(model->missingRequiredFields().contains(PrescriptionRequiredField::diagnosis));
    EXPECT_TRUE(model->missingRequiredFields().contains(PrescriptionRequiredField::scan));

    model->field(F::diagnosis).setText(u"Lumbago"_s);
    // An image that is picked but not yet uploaded already satisfies the scan requirement, so the
    // list can shrink before anything is saved.
    model->setPendingPrescriptionImage(QByteArray("jpeg"));
    EXPECT_FALSE(model->missingRequiredFields().contains(PrescriptionRequiredField::diagnosis));
    EXPECT_FALSE(model->missingRequiredFields().contains(PrescriptionRequiredField::scan));
    EXPECT_TRUE(model->hasPrescriptionImage());
    EXPECT_TRUE(model->deadlineWarnings().empty()) << "nothing saved yet";
}

TEST(PrescriptionDetailViewModel, OtherPrescriptionsAreTheLivingOnesNewestFirstUndatedLast)
{
    DetailWorld world;
    const PrescriptionWithDetails shown = world.savedPrescription();
    // Stores a prescription of Mia's and, if asked, removes it again afterwards, so a deleted one
    // has really been through the store.
    auto dated = [&](std::optional<DateTime> date, bool deleted, std::optional<QString> type) {
        Prescription prescription;
        prescription.officeId = world.officeA;
        prescription.patientId = world.mia.id;
        prescription.date = date;
        prescription.type = type;
        Prescription stored = world.added(prescription);
        if (deleted)
            world.run(world.entities.remove<Prescription>(*stored.id));
        return stored;
    };
    // Stored in the order undated, older, newer, so a list left in storage order would not match
    // the expected one.
    const Prescription undated = dated(std::nullopt, false, std::nullopt);
    const Prescription older = dated(DateTime::local(2025, 1, 10), false, std::nullopt);
    const Prescription newer = dated(DateTime::local(2026, 1, 10), false, std::nullopt);
    // This one and the next carry later dates than the newest expected entry. If either slipped
    // through the filter it would lead the list.
    dated(DateTime::local(2026, 2, 1), true, std::nullopt);
    dated(DateTime::local(2026, 2, 2), false, u"orphan"_s);
    const Patient other = world.addPatient(u"Ole"_s, u"Berg"_s);
    Prescription foreign;
    foreign.officeId = world.officeA;
    foreign.patientId = other.id;
    world.added(foreign);

    // The shown prescription belongs to the same patient and has the latest date of all, 2 March
    // 2026, yet it must not appear among the others.
    auto model = world.open(shown);
    std::vector<std::optional<qint64>> ids;
    for (const PrescriptionWithDetails& entry : model->otherPatientPrescriptions())
        ids.push_back(entry.prescription.id);
    EXPECT_EQ(ids, (std::vector<std::optional<qint64>>{newer.id, older.id, undated.id}));
}
