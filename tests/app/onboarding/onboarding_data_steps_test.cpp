// The wizard's data pages in the view model, on the embedded backend: the therapist form's gender, roles,
// photo and name suggestion, the working-hours form and its stored plans, the patient and calendar imports
// (the calendar's appointments written by the finishing run) and the bank and sender-domain connections.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "app/data/entities/therapist.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/onboarding/onboarding_finisher.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "app/data/services/patients/name_service.h"
#include "app/ui/office/screens/onboarding/onboarding_view_model.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/recording_platform.h"
#include "tests/app/onboarding/onboarding_data_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using namespace onboarding_test;

// ---- therapists ---------------------------------------------------------------------------------------------

TEST(OnboardingDataSteps, TherapistFormKeepsGenderRolesAndPhotoUntilTheEntryIsAdded)
{
    DataWorld w;
    auto vm = w.wizardAt(S::therapists);
    vm->setTeam(TeamChoice::team);
    // Keeps the wizard on the therapists page after the entry, where the reset form can be
    // checked.
    vm->setTeamCount(5);

    vm->setFormGender(GenderType::female);
    // The form starts with physiotherapist selected. The first toggle adds Heilpraktiker, the
    // second removes physiotherapist, so only Heilpraktiker is left for the entry.
    vm->toggleFormRole(TherapistRole::heilpraktiker);
    vm->toggleFormRole(TherapistRole::physiotherapist);
    // The upper-case name shows that the extension is stored in lower case: FOTO.PNG gives "png".
    w.images->next = file(u"FOTO.PNG"_s, "png-bytes");
    w.run(vm->pickFormImage());
    EXPECT_EQ(vm->state().formImageExtension, u"png"_s);
    vm->setFieldText(F::therapistFirstName, u"Anna"_s);
    vm->setFieldText(F::therapistLastName, u"Berg"_s);
    vm->advanceTherapists();

    ASSERT_EQ(vm->state().therapists.size(), 1u);
    // Refers into the wizard's own list, so it is read only while no entry is added or removed.
    const OnboardingTherapist& anna = vm->state().therapists[0];
    EXPECT_EQ(anna.gender, GenderType::female);
    EXPECT_EQ(anna.roles, std::vector<TherapistRole>{TherapistRole::heilpraktiker});
    EXPECT_EQ(anna.imageBytes, QByteArray("png-bytes"));
    EXPECT_EQ(anna.imageExtension, u"png"_s);
    // The form starts over.
    EXPECT_FALSE(vm->state().formGender);
    // The reset brings back the default role rather than an empty selection.
    EXPECT_EQ(vm->state().formRoles, std::vector<TherapistRole>{TherapistRole::physiotherapist});
    EXPECT_FALSE(vm->state().formImageBytes);

    // A camera photo is a JPEG; removing it keeps that extension until the form resets.
    vm->setFormImageBytes(QByteArray("jpeg"));
    EXPECT_EQ(vm->state().formImageExtension, u"jpg"_s);
    vm->removeFormImage();
    EXPECT_FALSE(vm->state().formImageBytes);
    EXPECT_EQ(vm->state().formImageExtension, u"jpg"_s);

    // A file without content leaves the form and says so; a name without a dot is its own extension.
    w.images->next = file(u"leer.png"_s, QByteArray());
    w.run(vm->pickFormImage());
    EXPECT_FALSE(vm->state().formImageBytes);
    // The full list is compared, so this also shows that none of the steps before raised a toast.
    EXPECT_EQ(w.toasts->shown, std::vector<QString>{u"error: Bild konnte nicht gelesen werden."_s});
    w.images->next = file(u"BILD"_s, "x");
    w.run(vm->pickFormImage());
    EXPECT_EQ(vm->state().formImageExtension, u"bild"_s);
    // With no file set the picker answers as if the dialog had been cancelled. The image "x" from
    // the pick before must survive that.
    w.images->next.reset();
    w.run(vm->pickFormImage());
    EXPECT_EQ(vm->state().formImageBytes, QByteArray("x")) << "a cancelled dialog changes nothing";
}

// Uses the real name service for the expected value, so the test does not depend on which name the
// list puts first for "an". One letter gives no suggestion, two are enough.
TEST(OnboardingDataSteps, FirstNameSuggestionFollowsTheTypedText)
{
    DataWorld w;
    auto vm = w.wizardAt(S::therapists);
    const NameService names;
    vm->setFieldText(F::therapistFirstName, u"a"_s);
    EXPECT_FALSE(vm->therapistNameSuggestion());
    vm->setFieldText(F::therapistFirstName, u"an"_s);
    const std::optional<QString> expected = names.getAutocompleteSuggestion(u"an"_s, false, false);
    ASSERT_TRUE(expected);
    EXPECT_EQ(vm->therapistNameSuggestion(), expected);
    // A suggestion must go on beyond the two typed letters, or taking it would change nothing.
    EXPECT_GT(expected->size(), 2);
    vm->selectTherapistFirstName(*expected);
    EXPECT_EQ(vm->fieldText(F::therapistFirstName), *expected);
    EXPECT_FALSE(vm->therapistNameSuggestion()) << "taking a suggestion ends it";
}

// ---- working hours ------------------------------------------------------------------------------------------

TEST(OnboardingDataSteps, AddedRangesAreRefusedWhenTheyOverlapOrRunBackwards)
{
    DataWorld w;
    auto vm = w.hoursWizard({u"Berg"_s});
    struct Case {
        const char* name;
        TimeRange range;
        bool added;
    };
    // The cases build on each other: all go to Monday of week 1, and each is judged against the
    // ranges accepted before it. 12-16 may touch 8-12 because they share only the end point, while
    // 11-13 cuts into both. 17-17 has no length and 19-18 runs backwards.
    const Case cases[] = {
        {"morning", range(8, 12), true},
        {"touching afternoon", range(12, 16), true},
        {"across both", range(11, 13), false},
        {"inside one", range(9, 10), false},
        {"empty", range(17, 17), false},
        {"end before start", range(19, 18), false},
        {"early, listed first", range(6, 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vm->addFormRange(0, 0, c.range), c.added);
    }
    // Ranges are kept sorted by start time: 6-7 was added last and comes first.
    EXPECT_EQ(vm->formRanges(0, 0), ranges({range(6, 7), range(8, 12), range(12, 16)}));

    // The dialog's variant refuses the same overlap but tells the user. The plain method stays
    // silent: after its four refusals above, this is the only toast.
    EXPECT_FALSE(vm->addFormRangeFromDialog(0, 0, range(11, 13)));
    EXPECT_EQ(w.toasts->shown, std::vector<QString>{u"warning: Die Arbeitszeit überschneidet sich mit einer bestehenden."_s});
    // Three ranges are on the form, so index 5 names none and the call is ignored.
    vm->removeFormRange(0, 0, 5); // out of range
    vm->removeFormRange(0, 0, 0);
    EXPECT_EQ(vm->formRanges(0, 0), ranges({range(8, 12), range(12, 16)}));
}

TEST(OnboardingDataSteps, FreeTextFillsTheTargetWeekAndIsLogged)
{
    DataWorld w;
    auto vm = w.hoursWizard({u"Berg"_s});
    vm->setFormRotationWeeks(2);
    vm->addFormRange(0, 0, range(7, 9));
    // These two ranges are markers: the one in week 1 must survive the free text, and the one on
    // Wednesday of week 2 must be replaced by it.
    vm->addFormRange(1, 2, range(7, 9));
    // Weeks count from zero, so 1 is the second week.
    vm->setFormTextTargetWeek(1);
    vm->applyHoursFreeText(u"Mo-Fr 9-12, Sa 9-12"_s);

    EXPECT_EQ(vm->formRanges(0, 0), ranges({range(7, 9)})) << "week 1 untouched";
    EXPECT_EQ(vm->formRanges(1, 0), ranges({range(9, 12)}));
    // The old 7-9 is gone although it did not overlap 9-12: the text replaces the week's ranges
    // instead of adding to them.
    EXPECT_EQ(vm->formRanges(1, 2), ranges({range(9, 12)})) << "the whole week replaced";
    EXPECT_EQ(vm->formRanges(1, 5), ranges({range(9, 12)}));
    // Sunday is day 6 and is not named in the text.
    EXPECT_TRUE(vm->formRanges(1, 6).empty());

    // Unrecognised text warns and changes nothing; every applied text is logged once.
    const auto before = vm->state().formHoursByWeek;
    // The comparison value is a copy taken before this call, so a change to any week or day would
    // show. The text counts as applied and is logged although nothing could be read from it.
    vm->applyHoursFreeText(u"wann es passt"_s);
    EXPECT_EQ(vm->state().formHoursByWeek, before);
    EXPECT_EQ(w.toasts->shown, std::vector<QString>{u"warning: Der Text konnte nicht als Arbeitszeiten erkannt werden."_s});
    // Blank text is not logged; the exact list below has no entry for it.
    vm->applyHoursFreeText(u"   "_s);
    // The log rows are written in the background. Waiting for at least two instead of exactly two
    // lets an extra row reach the comparison rather than stall the wait.
    w.waitFor([&] { return w.rows(u"ai_field_input"_s).size() >= 2; });
    std::vector<std::string> logged;
    for (const Row& row : w.rows(u"ai_field_input"_s)) {
        EXPECT_EQ(row["source"], "working_hours");
        logged.push_back(row["input"].get<std::string>());
    }
    EXPECT_EQ(logged, (std::vector<std::string>{"Mo-Fr 9-12, Sa 9-12", "wann es passt"}));

    // Rotation changes keep the dropped weeks on the form until "Weiter".
    vm->setFormRotationWeeks(1);
    // Week 2 is no longer part of the rotation, so the text target falls back to the first week.
    EXPECT_EQ(vm->state().formTextTargetWeek, 0);
    vm->setFormRotationWeeks(2);
    // Going back to two weeks brings the hours from the free text back, as the shorter rotation
    // only hid them.
    EXPECT_EQ(vm->formRanges(1, 0), ranges({range(9, 12)}));
}

TEST(OnboardingDataSteps, WeiterStoresThePlanPerTherapistAndMovesOn)
{
    DataWorld w;
    auto vm = w.hoursWizard({u"Berg"_s, u"Kurz"_s, u"Lind"_s});
    EXPECT_EQ(vm->hoursTherapist()->lastName, u"Berg"_s);
    // Weeks 1 and 3 get hours under a rotation of three, then the rotation drops to one. Week 3 is
    // still on the form when "Weiter" is pressed, but it must not reach the stored plan.
    vm->setFormRotationWeeks(3);
    vm->addFormRange(0, 0, range(8, 12));
    vm->addFormRange(2, 0, range(13, 17));
    vm->setFormRotationWeeks(1);
    vm->advanceWorkingHours();

    // Plans are keyed by the therapist's position in the list, so key 0 is Berg.
    ASSERT_EQ(vm->state().hoursByTherapist.size(), 1u);
    const OnboardingWorkingHours& first = vm->state().hoursByTherapist.at(0);
    EXPECT_EQ(first.rotationWeeks, 1);
    EXPECT_EQ(first.hoursByWeek.size(), 1u) << "only week 1 is stored";
    // With more therapists to come, "Weiter" stays on the page and moves on to the next one.
    EXPECT_EQ(vm->state().hoursTherapistIndex, 1);
    EXPECT_FALSE(vm->formHasAnyHours()) << "the next therapist starts empty";

    // "Später einstellen" on the second keeps the first's plan and stores none for the others.
    vm->addFormRange(0, 1, range(8, 12));
    // Kurz has a range on the form at this point. Skipping discards it, unlike "Weiter", which
    // would have stored it.
    vm->skipWorkingHoursStep();
    EXPECT_EQ(vm->currentStep(), S::import);
    EXPECT_EQ(vm->state().hoursByTherapist.size(), 1u);
    EXPECT_TRUE(vm->state().hoursByTherapist.contains(0));
}

TEST(OnboardingDataSteps, AnEmptyFormRemovesAStoredPlanAndGoingBackShowsIt)
{
    DataWorld w;
    auto vm = w.hoursWizard({u"Berg"_s});
    vm->addFormRange(0, 0, range(8, 12));
    vm->advanceWorkingHours();
    EXPECT_EQ(vm->currentStep(), S::import) << "one therapist: the first Weiter leaves the page";
    ASSERT_TRUE(vm->state().hoursByTherapist.contains(0));

    // Back into the page: the stored plan is on the form, and "Weiter" keeps it.
    vm->back();
    ASSERT_EQ(vm->currentStep(), S::workingHours);
    EXPECT_EQ(vm->formRanges(0, 0), ranges({range(8, 12)}));
    vm->advanceWorkingHours();
    // The indexes are therapist, week and day, in that order.
    EXPECT_EQ(vm->state().hoursByTherapist.at(0).hoursByWeek.at(0).at(0), ranges({range(8, 12)}));

    // Emptied, "Weiter" removes it.
    vm->back();
    // The form was refilled from the stored plan on the way back, so its one range is there to be
    // removed.
    vm->removeFormRange(0, 0, 0);
    vm->advanceWorkingHours();
    // An empty form erases the entry altogether; no plan without ranges is left behind.
    EXPECT_TRUE(vm->state().hoursByTherapist.empty());
}

TEST(OnboardingDataSteps, RemovingATherapistKeepsThePlansWithTheirTherapists)
{
    DataWorld w;
    auto vm = w.hoursWizard({u"Berg"_s, u"Kurz"_s, u"Lind"_s});
    // Gives each therapist a different Monday so the plans can be told apart: Berg 7-8, Kurz 8-9,
    // Lind 9-10. Each "Weiter" leaves an empty form for the next therapist, and the third one
    // leaves the page.
    for (int hour : {7, 8, 9}) {
        vm->addFormRange(0, 0, range(hour, hour + 1));
        vm->advanceWorkingHours();
    }
    ASSERT_EQ(vm->state().hoursByTherapist.size(), 3u);
    // The first step back returns to the working hours, the second to the therapists; the wizard
    // does not walk back through each therapist's hours.
    vm->back();
    vm->back();
    ASSERT_EQ(vm->currentStep(), S::therapists);
    // Removes Kurz. Because plans are keyed by position, key 1 must go and Lind's plan must move
    // from key 2 to key 1; otherwise Lind would end up with Kurz's hours or none.
    vm->removeTherapist(1);

    const auto& plans = vm->state().hoursByTherapist;
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans.at(0).hoursByWeek.at(0).at(0), ranges({range(7, 8)})) << "Berg";
    EXPECT_EQ(plans.at(1).hoursByWeek.at(0).at(0), ranges({range(9, 10)})) << "Lind, moved down with her plan";
    // Two therapists are left, so 1 is the last valid position, and it is Lind's.
    EXPECT_EQ(vm->state().hoursTherapistIndex, 1);

    // The finishing run writes each plan to its own therapist.
    vm->finish();
    // Waiting only for "not running" could end before the run has begun, so at least one recorded
    // value is required first.
    w.waitFor([&] { return !w.runningValues.empty() && !w.running->value(); });
    // Last names are stored encrypted; the entity service reads them in clear.
    std::map<std::string, qint64> ids;
    for (const Therapist& therapist : w.run(w.entities.getAll<Therapist>()))
        ids[therapist.lastName.toStdString()] = therapist.id.value();
    ASSERT_EQ(ids.size(), 2u);
    std::map<qint64, std::string> starts;
    // Each plan holds a single range, so there is one row per therapist and no start time
    // overwrites another.
    for (const Row& hour : w.run(w.service.from(u"therapist_working_hours"_s).select().list()))
        starts[hour["therapist_id"].get<qint64>()] = hour["start_time"].get<std::string>();
    // Only hours and minutes are compared, whatever else the stored time carries.
    EXPECT_EQ(starts[ids["Berg"]].substr(0, 5), "07:00");
    EXPECT_EQ(starts[ids["Lind"]].substr(0, 5), "09:00");
}

// ---- patient import -----------------------------------------------------------------------------------------

TEST(OnboardingDataSteps, PatientImportReadsMapsPreviewsAndImports)
{
    DataWorld w;
    auto vm = w.wizardAt(S::import);
    ASSERT_EQ(vm->currentStep(), S::import);

    // A header without data rows is no table.
    w.files->next = file(u"leer.csv"_s, "Vorname;Nachname\n");
    w.run(vm->pickImportFile());
    // The picker is asked for exactly these two file types, in this order.
    EXPECT_EQ(w.files->asked.back(), (QStringList{u"csv"_s, u"xlsx"_s}));
    // An unreadable table leaves the import where it was, so another file can be chosen straight
    // away.
    EXPECT_EQ(vm->state().importPhase, OnboardingImportPhase::idle);
    EXPECT_EQ(vm->state().importError, PatientImportService::unreadableTableMessage());
    EXPECT_TRUE(vm->state().importError->startsWith(u"Die Datei enthält keine lesbare Tabelle."_s));

    // The column matcher is not available here: the alias table maps the headings.
    QByteArray csv = "Vorname;Nachname;Ort\n";
    for (int i = 1; i <= 12; ++i)
        csv += "Vera;Muster" + QByteArray::number(i) + ";Ulm\n";
    w.files->next = file(u"patienten.csv"_s, csv);
    w.run(vm->pickImportFile());
    // Reading the file and matching its columns are separate steps: the pick can return while the
    // matching is still going on.
    w.waitFor([&] { return !vm->state().mappingLoading; });
    EXPECT_EQ(vm->state().importPhase, OnboardingImportPhase::mapping);
    EXPECT_FALSE(vm->state().aiMappingUsed);
    // The mapping is keyed by column position, so 0 is "Vorname" and 1 is "Nachname".
    EXPECT_EQ(vm->state().importMapping.at(0), PatientImportField::firstName);
    EXPECT_EQ(vm->state().importMapping.at(1), PatientImportField::lastName);
    // The preview in the view model holds all twelve patients; cutting the list short is left to
    // the page.
    EXPECT_EQ(vm->importPreview().patients.size(), 12u);

    // A failed import goes back to the mapping with its error; a second press imports.
    w.controls.failNext(1, BackendError(u"Verbindung verloren"_s),
                        {.kind = RequestKind::Table, .target = u"patient"_s, .operation = u"insert"_s});
    // Exactly one insert into the patient table is set to fail, so this run meets the error and
    // the next one goes through with nothing changed in between.
    w.run(vm->runImport());
    EXPECT_EQ(vm->state().importPhase, OnboardingImportPhase::mapping);
    EXPECT_EQ(vm->state().importError, u"Der Import ist fehlgeschlagen. Bitte Zuordnung prüfen und erneut versuchen."_s);
    EXPECT_EQ(w.toasts->shown.back(), u"error: Patienten konnten nicht importiert werden."_s);
    w.run(vm->runImport());
    EXPECT_EQ(vm->state().importPhase, OnboardingImportPhase::finished);
    EXPECT_EQ(vm->state().importResult->imported, 12);
    // Twelve rows and not more: the failed run left no patients behind that the second one would
    // have doubled.
    EXPECT_EQ(w.rows(u"patient"_s).size(), 12u);
    const std::vector<OnboardingStep> active = vm->activeSteps();
    EXPECT_NE(std::find(active.begin(), active.end(), S::calendarImport), active.end())
        << "imported patients bring the calendar page";

    // Choosing another file also drops the finished result, so the page starts over from idle.
    vm->resetImportFile();
    EXPECT_EQ(vm->state().importPhase, OnboardingImportPhase::idle);
    EXPECT_FALSE(vm->state().importResult);
}

// ---- calendar import ----------------------------------------------------------------------------------------

TEST(OnboardingDataSteps, CalendarFileIsReadMatchedAndKeptOnAFailedRetry)
{
    DataWorld w;
    // Stored before the file is read, because events are matched against the patients the office
    // already has.
    w.addPatient(u"Vera"_s, u"Brandt"_s);
    auto vm = w.wizardAt(S::pin); // any page: the calendar page needs an import first
    // Both error texts about the calendar file end with this sentence.
    const QString help = u"Erwartet wird eine .ics-Datei (Export aus Google, Apple oder Microsoft Kalender)."_s;

    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> error;
        int matched;
        int skipped;
    };
    // Vera Brandt is the only patient. The first file's event lies in the past and is dropped
    // before counting, so it gives an error and 0 skipped rather than 1. In the third file her
    // event matches and Tom Ott's is skipped, giving 1 and 1.
    const Case cases[] = {
        {"only past events", ics({{u"KG Vera Brandt"_s, u"20200310T090000"_s}}),
         u"In der Datei wurden keine zukünftigen Termine gefunden. "_s + help, 0, 0},
        {"none matching", ics({{u"KG Tom Ott"_s, u"20300310T090000"_s}, {u"Meeting"_s, u"20300311T090000"_s}}),
         std::nullopt, 0, 2},
        {"one matching", ics({{u"KG Vera Brandt"_s, u"20300310T090000"_s}, {u"KG Tom Ott"_s, u"20300311T090000"_s}}),
         std::nullopt, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the round before, so an earlier match or error cannot pass for this file's
        // result.
        vm->resetCalendarFile();
        w.files->next = file(u"kalender.ics"_s, c.bytes);
        w.run(vm->pickCalendarFile());
        EXPECT_EQ(w.files->asked.back(), QStringList{u"ics"_s});
        EXPECT_FALSE(vm->state().calendarLoading);
        EXPECT_EQ(vm->state().calendarError, c.error);
        // A file name is kept only for a file that gave no error, so its presence tells that a
        // calendar is loaded.
        EXPECT_EQ(vm->state().calendarFileName.has_value(), !c.error.has_value());
        EXPECT_EQ(int(vm->state().calendarMatched.size()), c.matched);
        EXPECT_EQ(vm->state().calendarSkipped, c.skipped);
    }
    // The last case is still loaded here, and the checks on the failed retry build on it.
    EXPECT_EQ(vm->state().calendarMatched.front().patientName, u"Vera Brandt"_s);

    // A failed second attempt keeps the loaded file; "Andere Datei wählen" keeps the chosen therapist.
    vm->setCalendarTherapistOption(1);
    // A file with nothing but a past event, so the pick fails after a good one.
    w.files->next = file(u"alt.ics"_s, ics({{u"KG Vera Brandt"_s, u"20190310T090000"_s}}));
    w.run(vm->pickCalendarFile());
    EXPECT_EQ(vm->state().calendarFileName, u"kalender.ics"_s);
    EXPECT_EQ(vm->state().calendarMatched.size(), 1u);
    // The error stands beside the kept file: name and matches still belong to the first pick.
    EXPECT_TRUE(vm->state().calendarError);
    vm->resetCalendarFile();
    EXPECT_FALSE(vm->state().calendarFileName);
    EXPECT_EQ(vm->state().calendarTherapistOptionIndex, 1);

    // A file without content toasts; a reader that cannot run reports the file as unreadable.
    w.files->next = file(u"leer.ics"_s, QByteArray());
    w.run(vm->pickCalendarFile());
    EXPECT_EQ(w.toasts->shown.back(), u"error: Datei konnte nicht gelesen werden."_s);
    // A copy of the world's dependencies, so taking the reader out affects only the second wizard.
    OnboardingViewModel::Dependencies withoutReader = w.dependencies();
    withoutReader.calendarImport = nullptr;
    auto broken = w.wizardAt(S::pin, withoutReader);
    // The file was read without trouble above, so the failure can only come from the missing
    // reader.
    w.files->next = file(u"kalender.ics"_s, cases[2].bytes);
    w.run(broken->pickCalendarFile());
    EXPECT_EQ(broken->state().calendarError, u"Die Datei konnte nicht gelesen werden. "_s + help);
    EXPECT_EQ(w.linesStartingWith(u"❌ Kalender-Datei konnte nicht gelesen werden: "_s).size(), 1);
}

TEST(OnboardingDataSteps, CalendarAppointmentsGoToTheChosenTherapistAtTheEnd)
{
    DataWorld w;
    // Two therapists are already stored with the office; Anna is only an entry in the wizard until
    // the finishing run writes her.
    w.addTherapist(u"Jonas"_s, u"Becker"_s);
    w.addTherapist(u"Lea"_s, u"Sommer"_s);
    w.addPatient(u"Vera"_s, u"Brandt"_s);
    w.addPatient(u"Tom"_s, u"Ott"_s);
    auto vm = w.wizardAt(S::therapists);
    vm->setTeam(TeamChoice::solo);
    vm->setFieldText(F::therapistFirstName, u"Anna"_s);
    vm->setFieldText(F::therapistLastName, u"Berg"_s);
    vm->advanceTherapists();
    // All three events name a stored patient, so three appointments are expected at the end and
    // none is skipped.
    w.files->next = file(u"kalender.ics"_s, ics({{u"KG Vera Brandt"_s, u"20300310T090000"_s},
                                                  {u"MT Tom Ott"_s, u"20300311T090000"_s},
                                                  {u"KG Vera Brandt"_s, u"20300312T090000"_s}}));
    // Called on the view model directly, so the calendar page does not have to be open.
    w.run(vm->pickCalendarFile());
    // Stored therapists come first, those entered in the wizard after them. The chosen option is a
    // position in this joined list.
    EXPECT_EQ(vm->calendarTherapistOptions(), (QStringList{u"Jonas Becker"_s, u"Lea Sommer"_s, u"Anna Berg"_s}));
    // Option 2 is Anna, who has no id yet; the appointments can only be given one once the
    // finishing run has stored her.
    vm->setCalendarTherapistOption(2);

    vm->finish();
    w.waitFor([&] { return !w.runningValues.empty() && !w.running->value(); });
    // Zero stands for "not found"; the assertion after the loop stops the test before the
    // appointments are compared with it.
    qint64 anna = 0;
    for (const Row& therapist : w.rows(u"therapist"_s)) {
        if (therapist["first_name"] == "Anna")
            anna = therapist["id"].get<qint64>();
    }
    ASSERT_NE(anna, 0);
    const std::vector<Row> appointments = w.rows(u"appointment"_s);
    ASSERT_EQ(appointments.size(), 3u);
    for (const Row& appointment : appointments)
        EXPECT_EQ(appointment["therapist_id"], anna);
}

// ---- bank and sender domain ---------------------------------------------------------------------------------

TEST(OnboardingDataSteps, BankConnectionOpensTheBanksFormOrSaysItCouldNotStart)
{
    const QString failure =
        u"Die Bank-Verbindung konnte nicht gestartet werden. Du kannst sie später unter Praxis → Rechnungsdaten nachholen."_s;
    {
        SCOPED_TRACE("embedded backend: not available");
        // Each block gets a world of its own, so opened pages, log lines and recorded requests
        // start out empty.
        DataWorld w;
        auto vm = w.wizardAt(S::bankConnect);
        w.run(vm->startBankConnect());
        EXPECT_EQ(vm->state().bankConnectError, failure);
        EXPECT_FALSE(vm->state().bankConnectStarted);
        // A failed start must not send the user to the browser.
        EXPECT_TRUE(w.browser->opened.empty());
        EXPECT_EQ(w.linesStartingWith(u"❌ Bank-Verbindung im Onboarding fehlgeschlagen: "_s).size(), 1);
    }
    struct Case {
        const char* name;
        Row answer;
        bool started;
    };
    // Every answer comes with status 200, so the address alone decides. Only a web address counts
    // as started; a missing one, an empty one and a file: address all end in the same error state
    // as a failed request.
    const Case cases[] = {
        {"a sign-in form", Row{{"webform_url", "https://bank.example/form?id=7"}}, true},
        {"no address", Row::object(), false},
        {"an empty address", Row{{"webform_url", ""}}, false},
        {"not a web address", Row{{"webform_url", "file:///etc/passwd"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataWorld w;
        // The lambda captures its own copy of the answer, so it does not depend on the case table.
        const Row answer = c.answer;
        w.backend.registerServerFunction(u"connect_bank_account"_s,
                                         [answer](FunctionContext&, const Row&) { return FunctionResponse{200, answer}; });
        auto vm = w.wizardAt(S::bankConnect);
        w.run(vm->startBankConnect());
        EXPECT_EQ(vm->state().bankConnectStarted, c.started);
        EXPECT_EQ(vm->state().bankConnectError.has_value(), !c.started);
        // An assertion, because the checks below read the first opened entry.
        ASSERT_EQ(w.browser->opened.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(w.browser->opened[0].first, QUrl(u"https://bank.example/form?id=7"_s));
            // The bank's form opens outside the app.
            EXPECT_EQ(w.browser->opened[0].second, UrlLauncher::Mode::externalApplication);
        }
        // One request is sent in every case, including those whose answer is then refused. It
        // carries the office and the address the bank's page returns to.
        const std::vector<Row> bodies = w.invoked(u"connect_bank_account"_s);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0], (Row{{"office_id", w.officeA}, {"callback_url", "de.lumrik.praxis://login-callback/"}}));
    }
}

TEST(OnboardingDataSteps, SenderDomainIsCheckedSentAndItsRecordsKept)
{
    const QString invalid = u"Bitte eine gültige E-Mail-Adresse angeben (z. B. mail@praxis-beispiel.de)."_s;
    {
        SCOPED_TRACE("refused before any request");
        DataWorld w;
        auto vm = w.wizardAt(S::domainConnect);
        // One input for each way the form can be wrong: no @ at all, nothing before the @, and a
        // domain without a dot.
        for (const QString& typed : {u"foo"_s, u"@x.de"_s, u"a@praxis"_s}) {
            vm->setFieldText(F::senderLocalPart, typed);
            w.run(vm->startDomainConnect());
            EXPECT_EQ(vm->state().domainError, invalid) << typed.toStdString();
        }
        // Written in capitals to show that the provider check ignores case. The address is well
        // formed, so it gets the free-mail message and not the one for an invalid address.
        vm->setFieldText(F::senderLocalPart, u"praxis@GMX.de"_s);
        w.run(vm->startDomainConnect());
        EXPECT_EQ(vm->state().domainError,
                  u"Für den Versand von der eigenen Adresse braucht es eine eigene Domain — Adressen von Freemail-Anbietern (z. B. gmx.de) lassen sich nicht verbinden."_s);
        // Covers all four inputs: each was refused before a request went out.
        EXPECT_TRUE(w.invoked(u"connect_email_domain"_s).empty());
    }
    {
        SCOPED_TRACE("embedded backend: not available");
        DataWorld w;
        auto vm = w.wizardAt(S::domainConnect);
        vm->setFieldText(F::email, u"alt@praxis-x.de"_s);
        // Spaces and capitals are cleaned up for the request: " Mail@Praxis-X.DE " is sent as the
        // domain praxis-x.de, without the part before the @.
        vm->setFieldText(F::senderLocalPart, u" Mail@Praxis-X.DE "_s);
        w.run(vm->startDomainConnect());
        EXPECT_EQ(vm->state().domainError,
                  u"Die Domain konnte nicht verbunden werden. Du kannst das später unter Praxis → Rechnungsdaten nachholen."_s);
        EXPECT_FALSE(vm->state().domainConnected);
        EXPECT_FALSE(vm->state().domainConnecting);
        // The practice e-mail changes only on success, so a failed attempt leaves the old address
        // in place.
        EXPECT_EQ(vm->fieldText(F::email), u"alt@praxis-x.de"_s);
        EXPECT_EQ(w.invoked(u"connect_email_domain"_s), (std::vector<Row>{Row{{"office_id", w.officeA}, {"domain", "praxis-x.de"}}}));
    }
    struct Case {
        const char* name;
        Row answer;
        std::vector<Row> records;
    };
    const Row txt{{"type", "TXT"}, {"name", "praxis-x.de"}, {"value", "v=spf1 include:mail.example ~all"}};
    // The connection counts as made whatever the records look like. From a list only the objects
    // are kept, so the string and the number drop out and one of three stays; a value that is no
    // list, or none at all, gives no records.
    const Case cases[] = {
        {"records", Row{{"dns_records", Row::array({txt, "kaputt", 7})}}, {txt}},
        {"records not a list", Row{{"dns_records", "keine"}}, {}},
        {"no records", Row::object(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataWorld w;
        const Row answer = c.answer;
        // Registered before the request is made, so this answer replaces the "not available"
        // result of the block above.
        w.backend.registerServerFunction(u"connect_email_domain"_s,
                                         [answer](FunctionContext&, const Row&) { return FunctionResponse{200, answer}; });
        auto vm = w.wizardAt(S::domainConnect);
        vm->setFieldText(F::senderLocalPart, u" Mail@Praxis-X.DE "_s);
        w.run(vm->startDomainConnect());
        EXPECT_TRUE(vm->state().domainConnected);
        EXPECT_FALSE(vm->state().domainError);
        EXPECT_EQ(vm->state().domainDnsRecords, c.records);
        EXPECT_EQ(vm->fieldText(F::email), u"mail@praxis-x.de"_s) << "the practice e-mail takes the address";
        EXPECT_EQ(vm->fieldText(F::senderLocalPart), u" Mail@Praxis-X.DE "_s) << "the field keeps what was typed";
    }
}

TEST(OnboardingDataSteps, SenderSuggestionComesFromThePracticesOwnDomain)
{
    DataWorld w;
    auto vm = w.wizardAt(S::domainConnect);
    struct Case {
        const char* name;
        QString email;
        QString website;
        std::optional<QString> domain;
        QString prefilled;
    };
    // The practice's own mail domain comes first and prefills the whole address, trimmed and in
    // lower case. With a free-mail address the website supplies the domain, but the field stays
    // empty because no mailbox is known. A website on a free-mail domain gives nothing, just like
    // a missing one.
    const Case cases[] = {
        {"own mail domain", u" Info@Praxis-Y.de "_s, u""_s, u"praxis-y.de"_s, u"info@praxis-y.de"_s},
        {"free mail, website", u"praxis@gmail.com"_s, u"https://www.praxis-x.de/kontakt"_s, u"praxis-x.de"_s, u""_s},
        {"free mail, no website", u"praxis@gmail.com"_s, u""_s, std::nullopt, u""_s},
        {"free-mail website", u""_s, u"http://web.de"_s, std::nullopt, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view model is shared by all cases and the prefill skips a filled field, so without
        // this the address from the first case would stay.
        vm->setFieldText(F::senderLocalPart, QString());
        vm->setFieldText(F::email, c.email);
        vm->setFieldText(F::website, c.website);
        EXPECT_EQ(vm->suggestedSenderDomain(), c.domain);
        vm->prefillSenderEmail();
        EXPECT_EQ(vm->fieldText(F::senderLocalPart), c.prefilled);
    }
    // A chip fills the address; a filled field is never overwritten by the prefill.
    vm->setFieldText(F::email, u"praxis@gmail.com"_s);
    // Without a scheme this time; the domain still comes out as praxis-x.de.
    vm->setFieldText(F::website, u"www.praxis-x.de"_s);
    // The chip passes only the part before the @; the suggested domain completes it.
    vm->setSenderLocalPart(u"kontakt"_s);
    EXPECT_EQ(vm->fieldText(F::senderLocalPart), u"kontakt@praxis-x.de"_s);
    // This address has a domain of its own and would be taken over if the field were empty, so the
    // unchanged value shows that the filled field was respected.
    vm->setFieldText(F::email, u"neu@praxis-z.de"_s);
    vm->prefillSenderEmail();
    EXPECT_EQ(vm->fieldText(F::senderLocalPart), u"kontakt@praxis-x.de"_s);
    // Pins the size of the list: adding or removing a provider means changing this number too.
    EXPECT_EQ(OnboardingViewModel::freeMailDomains().size(), 22);
}
