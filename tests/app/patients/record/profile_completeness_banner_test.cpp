/*
 * Checks when the profile completeness banner appears, turns complete, fades and collapses, and
 * where its chips lead. Each banner sits on a record opened by the world and shares the world's
 * scheduler, so its delays are stepped through by advancing fake time. Edits go through the view
 * model, and the banner is expected to follow them without being told.
 */
#include <gtest/gtest.h>

#include "app/ui/office/screens/patients/detail/profile_completeness_banner.h"
#include "tests/app/patients/record/patient_record_world.h"

using namespace patient_record_test;

namespace {

// Fills in what the banner asks of a patient with statutory insurance, stores it, and leaves the
// missing count at zero. Removing one value from the result therefore gives a profile with exactly
// one gap.
Patient completeMia(RecordWorld& world)
{
    Patient mia = world.mia;
    mia.email = u"mia@example.org"_s;
    mia.street = u"Hauptstr."_s;
    mia.houseNumber = u"5"_s;
    mia.zip = u"07743"_s;
    mia.city = u"Jena"_s;
    mia.location = u"50.9,11.6"_s;
    mia.insuranceType = u"law"_s;
    mia.insuranceCompany = u"AOK Plus"_s;
    mia.insuranceNumber = u"A123456789"_s;
    world.await(world.entities.update<Patient>(mia));
    // Keeps the world's copy equal to the stored row, because tests go on by copying and changing
    // world.mia.
    world.mia = mia;
    return mia;
}

} // namespace

TEST(ProfileCompletenessBanner, ACompletePatientNeverSeesIt)
{
    RecordWorld world;
    completeMia(world);
    PatientDetailViewModel& model = world.openMia();
    ProfileCompletenessBanner banner(model, world.scheduler);
    EXPECT_FALSE(banner.showsContent());
    EXPECT_EQ(banner.maximumHeight(), 0);
    EXPECT_EQ(model.patientMissingFieldCount(), 0);
}

TEST(ProfileCompletenessBanner, TheLastFieldTurnsItGreenAndClosingTheEditorFadesIt)
{
    RecordWorld world;
    completeMia(world);
    Patient mia = world.mia;
    // The insurance number becomes the only gap, so a single chip remains and filling that one
    // field completes the profile.
    mia.insuranceNumber.reset();
    world.await(world.entities.update<Patient>(mia));
    world.mia = mia;
    PatientDetailViewModel& model = world.openMia();
    ProfileCompletenessBanner banner(model, world.scheduler);
    EXPECT_TRUE(banner.showsContent());
    EXPECT_EQ(banner.chipLabels(), QStringList{u"Versichertennummer"_s});

    model.editPatient();
    model.field(F::insuranceNumber).setText(u"A123456789"_s);
    // Five seconds is far longer than the fade delay tested below, so a fade that ignored the open
    // editor would show up here.
    world.scheduler.advance(5s);
    EXPECT_TRUE(banner.isCompleted());
    EXPECT_TRUE(banner.showsContent()) << "stays while the editor is open";
    EXPECT_FALSE(banner.isFading());

    // Saving closes the editor, and that is what schedules the fade.
    world.await(model.savePatient());
    EXPECT_FALSE(model.state().patientEditMode);
    EXPECT_TRUE(banner.isFadeScheduled());
    // Saving took a few hundred milliseconds of fake time already.
    world.scheduler.advance(1000ms);
    EXPECT_FALSE(banner.isFading());
    // The delay is checked as a range, since saving used an amount of time not fixed here: no fade
    // after 1000 ms, but fading after 2100 ms in total.
    world.scheduler.advance(1100ms);
    EXPECT_TRUE(banner.isFading());
    world.scheduler.advance(600ms);
    EXPECT_TRUE(banner.isHidden());
    EXPECT_FALSE(banner.showsContent());
    // Hidden and collapsed are two steps: the content is gone first, and the height reaches zero
    // only afterwards.
    world.scheduler.advance(500ms);
    EXPECT_EQ(banner.maximumHeight(), 0) << "collapsed";

    model.editPatient();
    // A new gap brings back even a banner that has already collapsed, so hiding it is not final.
    model.field(F::city).clear();
    EXPECT_TRUE(banner.showsContent()) << "incomplete again";
    EXPECT_FALSE(banner.isHidden());
}

TEST(ProfileCompletenessBanner, ChipsFollowTheInsuranceTypeAndJumpIntoTheEditor)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    ProfileCompletenessBanner banner(model, world.scheduler);
    model.editPatient();
    model.updateInsuranceType(InsuranceType::law);
    EXPECT_TRUE(banner.chipLabels().contains(u"Versicherung"_s));
    EXPECT_TRUE(banner.chipLabels().contains(u"Versichertennummer"_s));
    const qsizetype statutory = banner.chipLabels().size();
    model.updateInsuranceType(InsuranceType::private_);
    // Private insurance needs neither the insurer nor the insurance number, so exactly two chips
    // disappear.
    EXPECT_EQ(banner.chipLabels().size(), statutory - 2);
    EXPECT_FALSE(banner.chipLabels().contains(u"Versicherung"_s));

    PatientDetailViewModel& fresh = world.openMia();
    ProfileCompletenessBanner other(fresh, world.scheduler);
    std::vector<PatientField> focus;
    QObject::connect(&fresh, &PatientDetailViewModel::focusRequested, [&](PatientField field) { focus.push_back(field); });
    // This chip opens the editor and highlights the gaps but asks for no field of its own. The one
    // focus seen comes from opening the editor.
    other.tapChip(u"Versichert"_s);
    world.scheduler.advance(200ms);
    EXPECT_TRUE(fresh.state().patientEditMode);
    EXPECT_TRUE(fresh.state().highlightMissingFields);
    EXPECT_EQ(focus, std::vector<PatientField>{F::firstName}) << "only the editor's own first focus";

    focus.clear();
    other.tapChip(u"PLZ / Ort"_s);
    // The editor is already open here. The first name is requested within the first 79 ms, and the
    // field of the chip follows at exactly 80 ms, so it has the last word.
    world.scheduler.advance(79ms);
    EXPECT_EQ(focus, std::vector<PatientField>{F::firstName});
    world.scheduler.advance(1ms);
    EXPECT_EQ(focus, (std::vector<PatientField>{F::firstName, F::zip}));

    // A chip tapped while reading: opening the editor rebuilds the chips, and the tapped one still leads on.
    PatientDetailViewModel& reading = world.openMia();
    ProfileCompletenessBanner third(reading, world.scheduler);
    focus.clear();
    QObject::connect(&reading, &PatientDetailViewModel::focusRequested, [&](PatientField field) { focus.push_back(field); });
    ASSERT_FALSE(reading.state().patientEditMode);
    third.tapChip(u"PLZ / Ort"_s);
    world.scheduler.advance(200ms);
    EXPECT_TRUE(reading.state().patientEditMode);
    // Guards the call to back() below, which is undefined on an empty vector. Only the last
    // request matters here, because the editor's own first focus may come before it.
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back(), F::zip);
}
