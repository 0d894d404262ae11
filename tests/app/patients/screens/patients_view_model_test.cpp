// The patients tab's view model over scripted streams on the fake clock: what the list shows before and
// after the first list, Enter in the search box, the filters, the pending proposals and a failing stream.
#include <gtest/gtest.h>

#include "app/ui/office/screens/patients/patient_sorting.h"
#include "app/ui/office/screens/patients/patients_view_model.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

PatientWithDetails entry(qint64 id, const QString& first, const QString& last)
{
    PatientWithDetails e;
    e.patient.id = id;
    e.patient.firstName = first;
    e.patient.lastName = last;
    return e;
}

QList<qint64> ids(const std::vector<PatientWithDetails>& list)
{
    QList<qint64> found;
    for (const PatientWithDetails& e : list)
        found << e.patient.id.value_or(0);
    return found;
}

struct PatientsWorld {
    FakeClock clock{DateTime::local(2025, 3, 3, 9).microsecondsSinceEpoch()};
    Subject<std::vector<PatientWithDetails>> patients;
    Subject<std::vector<Therapist>> therapists;
    Subject<std::vector<PatientSignature>> signatures;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    PatientsViewModel vm{{.patients = patients, .therapists = therapists, .signatures = signatures, .toasts = toasts,
                          .clock = &clock}};

    void deliver(std::vector<PatientWithDetails> list)
    {
        patients.add(std::move(list));
        drainEvents();
    }
    void type(const QString& text)
    {
        vm.searchInput()->setText(text);
        drainEvents();
    }
};

} // namespace

TEST(PatientsViewModel, EnterCreatesAPatientOnlyAfterTheFirstListWithoutMatchAndWithText)
{
    PatientsWorld world;
    world.type(u"Zorn"_s);
    EXPECT_FALSE(world.vm.submitCreatesPatient()) << "before the first list";
    EXPECT_FALSE(world.vm.patientsLoaded());

    world.deliver({entry(1, u"Mia"_s, u"Zorn"_s), entry(2, u"Paul"_s, u"Adam"_s)});
    EXPECT_TRUE(world.vm.patientsLoaded());
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{1})) << "the list arriving keeps the search";
    EXPECT_FALSE(world.vm.submitCreatesPatient()) << "with a match";

    world.type(u" Zornig "_s);
    EXPECT_TRUE(world.vm.state().filteredPatients.empty());
    EXPECT_TRUE(world.vm.submitCreatesPatient());
    world.type(u"   "_s);
    EXPECT_EQ(world.vm.state().filteredPatients.size(), 2u);
    EXPECT_FALSE(world.vm.submitCreatesPatient()) << "blanks only";
}

TEST(PatientsViewModel, FiltersCombineAndTheFilterRowKeepsThemWhenClosed)
{
    PatientsWorld world;
    std::vector<PatientWithDetails> list{entry(1, u"Mia"_s, u"Zorn"_s), entry(2, u"Paul"_s, u"Adam"_s),
                                         entry(3, u"Ina"_s, u"Wolf"_s)};
    Therapist tina;
    tina.id = 7;
    list[0].therapist = tina;
    list[0].patient.therapistId = 7;
    list[2].patient.birthDate = DateTime::local(1980, 3, 3);
    Appointment next;
    next.start = DateTime::local(2025, 3, 4, 10);
    list[1].nextAppointment = next;
    world.deliver(list);

    world.vm.toggleFilter();
    world.vm.birthdayFilterChange(true);
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{3}));
    world.vm.toggleFilter();
    EXPECT_FALSE(world.vm.state().showFilter);
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{3})) << "closing keeps the filter";
    world.vm.birthdayFilterChange(false);
    world.vm.hasNextAppointmentFilterChange(true);
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{2}));
    world.vm.hasNextAppointmentFilterChange(false);
    world.vm.toggleTherapistFilter(7, true);
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{1}));
    world.vm.toggleTherapistFilter(7, false);
    EXPECT_EQ(world.vm.state().filteredPatients.size(), 3u);
}

TEST(PatientsViewModel, PendingProposalsFloatToTheTopUntilAColumnIsChosen)
{
    PatientsWorld world;
    world.deliver({entry(1, u"Mia"_s, u"Zorn"_s), entry(2, u"Paul"_s, u"Adam"_s), entry(3, u"Ina"_s, u"Wolf"_s)});
    PatientSignature proposal;
    proposal.patientId = 3;
    proposal.documentType = u"questionnaire"_s;
    proposal.reviewStatus = u"pending"_s;
    proposal.proposedData = Row{{"city", "Köln"}};
    PatientSignature stranger = proposal;
    stranger.patientId = 99;
    world.signatures.add({proposal, stranger});
    drainEvents();
    EXPECT_EQ(world.vm.state().patientsWithPendingProposals, (QSet<qint64>{3}));
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{3, 1, 2}));

    // A new patient list keeps the badge and the place.
    world.deliver({entry(2, u"Paul"_s, u"Adam"_s), entry(3, u"Ina"_s, u"Wolf"_s), entry(1, u"Mia"_s, u"Zorn"_s)});
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{3, 2, 1}));

    world.vm.sortPatients(PatientSortColumn::name, true);
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{3, 1, 2}));
    world.vm.sortPatients(PatientSortColumn::name, false);
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{2, 1, 3}));
    world.type(u"a"_s);
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{2, 1, 3})) << "the column survives a re-filter";
}

TEST(PatientsViewModel, AFailingStreamShowsItsToastAndTheLastRowsStay)
{
    PatientsWorld world;
    world.deliver({entry(1, u"Mia"_s, u"Zorn"_s)});
    world.patients.addError(std::make_exception_ptr(std::runtime_error("offline")));
    world.therapists.addError(std::make_exception_ptr(std::runtime_error("offline")));
    drainEvents();
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"error: Laden der Patienten fehlgeschlagen."_s,
                                                        u"error: Laden der Therapeuten fehlgeschlagen."_s}));
    EXPECT_EQ(ids(world.vm.state().filteredPatients), (QList<qint64>{1}));
    world.deliver({entry(1, u"Mia"_s, u"Zorn"_s), entry(2, u"Paul"_s, u"Adam"_s)});
    EXPECT_EQ(world.vm.state().allPatients.size(), 2u) << "the subscription goes on";
}
