// The main scaffold's tabs and badges, fed by subjects in place of the live data.

#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "app/data/services/office/office_setup_badge_utils.h"
#include "app/ui/office/main/main_nav_item.h"
#include "app/ui/office/main/main_scaffold_view_model.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

using Badges = std::map<MainNavItemType, MainNavBadge>;

QStringList labels(const QList<MainNavItem>& items)
{
    QStringList out;
    for (const MainNavItem& item : items)
        out << item.label;
    return out;
}

// Starts from no overrides, turns off a single permission and resolves the result against the
// role, so all other rights stay at the role's defaults.
OfficePermissions withoutRight(UserRole role, OfficePermission permission)
{
    return OfficePermissions::resolve(role, OfficePermissions::withOverride(std::nullopt, role, permission, false));
}

// The live sources as subjects; each case adds what it needs.
struct BadgeWorld {
    // Everything starts empty, with full rights and nobody at the device, so a case without any
    // set-up would have no badge. The subjects stay in the world, and whatever a case adds later
    // reaches the view model made from sources().
    BehaviorSubject<std::optional<Office>> office{std::optional<Office>()};
    BehaviorSubject<std::vector<SentEmail>> mails{std::vector<SentEmail>{}};
    BehaviorSubject<std::vector<Patient>> patients{std::vector<Patient>{}};
    BehaviorSubject<std::vector<PatientSignature>> signatures{std::vector<PatientSignature>{}};
    BehaviorSubject<std::vector<AppointmentWithDetails>> appointments{std::vector<AppointmentWithDetails>{}};
    BehaviorSubject<std::vector<TherapistWithDetails>> therapists{std::vector<TherapistWithDetails>{}};
    BehaviorSubject<OfficePermissions> permissions{OfficePermissions::admin()};
    BehaviorSubject<AppLockState> lock{AppLockState{}};
    std::shared_ptr<ValueNotifier<bool>> messaging = std::make_shared<ValueNotifier<bool>>(true);
    // False means that the first load has not finished. The badges for absence requests and for
    // switched-off messaging wait for it, so cases that expect them must set it to true.
    std::shared_ptr<ValueNotifier<bool>> baseLoad = std::make_shared<ValueNotifier<bool>>(false);
    std::shared_ptr<ValueNotifier<bool>> onboarding = std::make_shared<ValueNotifier<bool>>(false);
    // The sources carry a plain pointer to this clock. The world must therefore outlive every view
    // model built from it, which is why the tests declare the world first.
    FakeClock clock;
    MainScaffoldRules rules = MainScaffoldRules::standard();

    BadgeWorld()
    {
        // Replaces the standard rule by a plain look at the status, so that a case needs no
        // further e-mail fields to count as failed.
        rules.isFailedEmailNeedingAction = [](const SentEmail& mail) { return mail.status == u"failed"_s; };
        // The therapists here have no working hours; that rule has its own tests.
        rules.therapistsWithoutAvailabilityCount = nullptr;
    }

    // Hands out the world's own subjects and notifiers, not their current values. Connectivity and
    // the two start callbacks are left unset; a test that needs them fills them in on the returned
    // struct.
    MainScaffoldSources sources()
    {
        MainScaffoldSources s;
        s.office = office;
        s.sentEmails = mails;
        s.patients = patients;
        s.patientSignatures = signatures;
        s.appointments = appointments;
        s.therapists = therapists;
        s.permissions = permissions;
        s.appLock = lock;
        s.messagingEnabled = messaging;
        s.baseLoadDone = baseLoad;
        s.onboardingRunning = onboarding;
        s.rules = rules;
        s.clock = &clock;
        s.toastService = std::make_shared<FakeToastService>();
        return s;
    }

    // The provider matters as much as the status: a pending message is reported as an open letter
    // when its provider is the letter service, as one of the cases shows.
    static SentEmail mail(const QString& status, const QString& provider = u"resend"_s)
    {
        SentEmail m;
        m.status = status;
        m.provider = provider;
        return m;
    }
    static Office practice(const QString& bank, const QString& domain)
    {
        Office o;
        o.id = 1;
        o.bankConnectionStatus = bank;
        o.emailDomainStatus = domain;
        return o;
    }
    // The city is the value the proposals are compared with: Bonn is a change for this patient,
    // Köln is none.
    static Patient patient(qint64 id)
    {
        Patient p;
        p.id = id;
        p.firstName = u"Lena"_s;
        p.lastName = u"Berg"_s;
        p.city = u"Köln"_s;
        return p;
    }
    // Makes a proposal that still waits for a decision. The data holds only the proposed fields,
    // so a field that is absent asks for no change.
    static PatientSignature proposal(qint64 patientId, const QString& type, Row data)
    {
        PatientSignature s;
        s.patientId = patientId;
        s.documentType = type;
        s.reviewStatus = u"pending"_s;
        s.proposedData = std::move(data);
        return s;
    }
    // Puts all requests on one therapist, so that a count of 2 shows that the requests are counted
    // and not the people who made them.
    static TherapistWithDetails therapistWithRequests(int requests)
    {
        TherapistWithDetails t;
        t.therapist.id = 5;
        for (int i = 0; i < requests; ++i) {
            TherapistAbsence absence;
            absence.status = u"requested"_s;
            t.absences.push_back(absence);
        }
        return t;
    }
};

// One row of the badge table: a name for the trace, a function that changes the world after the
// view model exists, and the complete map expected then. The maps are compared as a whole, so a
// badge too many fails just like a missing one.
struct BadgeCase {
    const char* name;
    std::function<void(BadgeWorld&)> setUp;
    Badges expected;
};

MainNavBadge error(int count, const QString& hint)
{
    return {MainNavBadgeTone::error, count, hint};
}

} // namespace

TEST(MainNavItems, EachRoleSeesItsTabsInCatalogueOrder)
{
    const QStringList all{u"Termine"_s,    u"Patienten"_s, u"Therapeuten"_s, u"Abrechnung"_s,
                          u"Nachrichten"_s, u"Statistik"_s, u"Praxis"_s,      u"Profil"_s};
    const QStringList basic{u"Termine"_s, u"Patienten"_s, u"Therapeuten"_s, u"Profil"_s};
    // Unknown permissions leave the decision to the role: a therapist gets the four basic tabs,
    // reception and administration get all eight. Once permissions are known they rule, so even
    // the administrator role falls back to the basic tabs when it is given none. Without the back
    // office right reception loses Abrechnung, Statistik and Praxis but keeps Nachrichten.
    struct Case {
        const char* name;
        UserRole role;
        std::optional<OfficePermissions> permissions;
        QStringList expected;
    } cases[] = {
        {"therapist, permissions unknown", UserRole::therapist, std::nullopt, basic},
        {"receptionist, permissions unknown", UserRole::receptionist, std::nullopt, all},
        {"admin, permissions unknown", UserRole::admin, std::nullopt, all},
        {"receptionist with default rights", UserRole::receptionist, OfficePermissions::resolve(UserRole::receptionist, std::nullopt), all},
        {"receptionist without back office", UserRole::receptionist,
         withoutRight(UserRole::receptionist, OfficePermission::backofficeTabs),
         {u"Termine"_s, u"Patienten"_s, u"Therapeuten"_s, u"Nachrichten"_s, u"Profil"_s}},
        {"nobody identified yet", UserRole::admin, OfficePermissions::none(), basic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels(mainNavItemsForRole(c.role, c.permissions)), c.expected);
    }
    // The key is the role followed by the names of the visible items in order, joined by hyphens.
    // Two sets of tabs that differ in role or items thus have different keys.
    EXPECT_EQ(mainNavKey(UserRole::admin, mainNavItemsForRole(UserRole::admin, std::nullopt)),
              u"admin-calendar-patients-therapists-invoice-communication-statistics-office-profile"_s);
    EXPECT_EQ(mainNavKey(UserRole::therapist, mainNavItemsForRole(UserRole::therapist, std::nullopt)),
              u"therapist-calendar-patients-therapists-profile"_s);
}

TEST(MainScaffoldViewModel, BadgesFollowTheirSources)
{
    const BadgeCase cases[] = {
        {"150 failed e-mails",
         [](BadgeWorld& w) { w.mails.add(std::vector<SentEmail>(150, BadgeWorld::mail(u"failed"_s))); },
         {{MainNavItemType::communication, error(150, u"150 fehlgeschlagene E-Mails"_s)}}},
        {"one failed e-mail, messaging off after the base load",
         [](BadgeWorld& w) {
             // One failed e-mail and the switched-off messaging add up to 2, and the two hints are
             // joined with a middle dot. The second part counts only because the base load is set
             // to done below.
             w.mails.add({BadgeWorld::mail(u"failed"_s)});
             w.messaging->setValue(false);
             w.baseLoad->setValue(true);
         },
         {{MainNavItemType::communication, error(2, u"1 fehlgeschlagene E-Mail · Nachrichtenversand ist abgeschaltet"_s)}}},
        {"the same while the onboarding writes its snapshot",
         [](BadgeWorld& w) {
             // Same failed e-mail and same messaging switch as in the case before, plus an absence
             // request. While the onboarding runs, neither the switch nor the request is reported,
             // so only the e-mail is left and the count is 1.
             w.mails.add({BadgeWorld::mail(u"failed"_s)});
             w.messaging->setValue(false);
             w.office.add(BadgeWorld::practice(u"connected"_s, u"connected"_s));
             w.therapists.add({BadgeWorld::therapistWithRequests(1)});
             w.baseLoad->setValue(true);
             w.onboarding->setValue(true);
         },
         {{MainNavItemType::communication, error(1, u"1 fehlgeschlagene E-Mail"_s)}}},
        {"messaging off before the base load", [](BadgeWorld& w) { w.messaging->setValue(false); }, {}},
        {"a pending letter", [](BadgeWorld& w) { w.mails.add({BadgeWorld::mail(u"pending"_s, u"letter"_s)}); },
         {{MainNavItemType::communication, error(1, u"1 offener Briefversand"_s)}}},
        {"an appointment request, online booking confirmed by hand",
         [](BadgeWorld& w) {
             // Bank and domain are connected so that the practice tab stays without a badge and
             // the expected map holds only the calendar.
             Office o = BadgeWorld::practice(u"connected"_s, u"connected"_s);
             o.onlineBookingEnabled = true;
             // Requests need a person only when online booking is on and does not confirm by
             // itself. The next two cases change one of these conditions each and expect no badge.
             o.onlineBookingAutoConfirm = false;
             w.office.add(o);
             AppointmentWithDetails a;
             a.appointment.id = 3;
             a.appointment.status = u"requested"_s;
             w.appointments.add({a});
         },
         {{MainNavItemType::calendar, error(1, u"1 offene Terminanfrage"_s)}}},
        {"an appointment request, online booking confirms by itself",
         [](BadgeWorld& w) {
             Office o = BadgeWorld::practice(u"connected"_s, u"connected"_s);
             o.onlineBookingEnabled = true;
             o.onlineBookingAutoConfirm = true;
             w.office.add(o);
             AppointmentWithDetails a;
             a.appointment.status = u"requested"_s;
             w.appointments.add({a});
         },
         {}},
        {"an appointment request, online booking off",
         [](BadgeWorld& w) {
             // The booking flags are left as a new practice has them, so the same request that
             // counted above is not reported.
             w.office.add(BadgeWorld::practice(u"connected"_s, u"connected"_s));
             AppointmentWithDetails a;
             a.appointment.status = u"requested"_s;
             w.appointments.add({a});
         },
         {}},
        {"yesterday's appointment without status and next week's with an unsent e-mail",
         [](BadgeWorld& w) {
             // Read from the world's clock, the one the view model also uses, so that yesterday
             // and next week mean the same on both sides, whatever the real date.
             const DateTime now = DateTime::now(w.clock);
             AppointmentWithDetails past;
             past.appointment.id = 4;
             // Lies fully in the past and has no status, which is the first thing the calendar
             // badge reports.
             past.appointment.start = now.addCalendarDays(-1);
             past.appointment.end = past.appointment.start.add(std::chrono::minutes(30));
             AppointmentWithDetails later;
             later.appointment.id = 5;
             later.appointment.start = now.addCalendarDays(7);
             later.appointment.end = later.appointment.start.add(std::chrono::minutes(30));
             // The two appointments together give a count of 3, so the badge counts single hints
             // and not appointments; one appointment can add more than one.
             later.hasHeldMail = true;
             w.appointments.add({past, later});
         },
         {{MainNavItemType::calendar,
           error(3, u"3 offene Hinweise an Terminen dieser Woche und fehlende Status der letzten Wochen"_s)}}},
        {"two proposals of one patient for another city",
         [](BadgeWorld& w) {
             // Both proposals belong to patient 7 and ask for the same city. The blanks around the
             // second Bonn and its empty zip must not make it a further request, so the count
             // stays at 1.
             w.patients.add({BadgeWorld::patient(7)});
             w.signatures.add({BadgeWorld::proposal(7, u"questionnaire"_s, Row{{"city", "Bonn"}}),
                               BadgeWorld::proposal(7, u"questionnaire"_s, Row{{"city", " Bonn "}, {"zip", ""}})});
         },
         {{MainNavItemType::patients, {MainNavBadgeTone::warning, 1, u"1 offener Änderungswunsch"_s}}}},
        {"proposals that change nothing, complaints without maps, unknown patient",
         [](BadgeWorld& w) {
             // None of the three may count. The city equals the stored one and a false flag adds
             // nothing to a patient without it; the complaints hold a number and a text where maps
             // are expected; and patient 8 is not in the list.
             w.patients.add({BadgeWorld::patient(7)});
             w.signatures.add({BadgeWorld::proposal(7, u"questionnaire"_s, Row{{"city", "Köln"}, {"beihilfe", false}}),
                               BadgeWorld::proposal(7, u"complaint_proposal"_s, Row{{"complaints", Row::array({1, "x"})}}),
                               BadgeWorld::proposal(8, u"questionnaire"_s, Row{{"city", "Bonn"}})});
         },
         {}},
        {"a complaint proposal with an entry",
         [](BadgeWorld& w) {
             // The counterpart to the case above: a single map in the list of complaints is enough
             // to make the proposal count.
             w.patients.add({BadgeWorld::patient(7)});
             w.signatures.add({BadgeWorld::proposal(7, u"complaint_proposal"_s,
                                                    Row{{"complaints", Row::array({Row{{"name", "Knie"}}})}})});
         },
         {{MainNavItemType::patients, {MainNavBadgeTone::warning, 1, u"1 offener Änderungswunsch"_s}}}},
        {"bank and e-mail domain unconnected",
         [](BadgeWorld& w) { w.office.add(BadgeWorld::practice(u"pending"_s, u"none"_s)); },
         {{MainNavItemType::office, error(2, u"2 offene Einrichtungsschritte"_s)}}},
        {"no practice row", [](BadgeWorld& w) { w.office.add(std::nullopt); }, {}},
        {"two absence requests after the base load",
         [](BadgeWorld& w) {
             // Both conditions are met here, the right to manage absences and the finished base
             // load. The next two cases take away one each and expect an empty map.
             w.therapists.add({BadgeWorld::therapistWithRequests(2)});
             w.baseLoad->setValue(true);
         },
         {{MainNavItemType::therapists, error(2, u"2 offene Abwesenheits-Anträge"_s)}}},
        {"two absence requests before the base load",
         [](BadgeWorld& w) {
             // The base load stays false, so requests that are already there are held back until
             // it is done.
             w.therapists.add({BadgeWorld::therapistWithRequests(2)});
         },
         {}},
        {"two absence requests without the right to manage absences",
         [](BadgeWorld& w) {
             // The base load is done in this case, so the missing right alone keeps the badge
             // away.
             w.permissions.add(withoutRight(UserRole::receptionist, OfficePermission::manageAbsences));
             w.therapists.add({BadgeWorld::therapistWithRequests(2)});
             w.baseLoad->setValue(true);
         },
         {}},
        {"a person without PIN at the device",
         [](BadgeWorld& w) {
             // Neither hash nor salt is set, so this person has no PIN. The badge needs somebody
             // signed in: the other cases leave the lock state empty and get no profile badge.
             UserProfile me;
             me.id = 1;
             me.uuid = u"u-1"_s;
             AppLockState state;
             state.authenticatedUser = me;
             state.activeAccessType = ActiveAccessType::authenticatedUser;
             w.lock.add(state);
         },
         {{MainNavItemType::profile, error(1, u"Noch kein PIN vergeben"_s)}}},
    };
    for (const BadgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, since the subjects keep their last value and would carry it
        // into the next one. The view model is built before the set-up runs, so each change has to
        // arrive through a source and not as a starting value.
        BadgeWorld world;
        MainScaffoldViewModel vm(world.sources());
        c.setUp(world);
        // The badges are read only after the pending events have run; before that the state may
        // still be the one from the start.
        drainEvents();
        EXPECT_EQ(vm.state().navBadges, c.expected);
        EXPECT_FALSE(vm.state().navBadges.contains(MainNavItemType::statistics));
    }
}

TEST(MainScaffoldViewModel, FollowsRoleConnectivityAndPracticeFlags)
{
    BadgeWorld world;
    // The world has no connectivity subject of its own, so this test adds one and puts it into the
    // sources before the view model takes them over.
    BehaviorSubject<bool> online{true};
    MainScaffoldSources sources = world.sources();
    sources.connectivity = online;
    int refreshes = 0;
    int registryStarts = 0;
    // Both callbacks only count. They are checked right after the constructor and before any
    // events run, so the view model has to call each of them once while it is being built.
    sources.refreshMessagingEnabled = [&refreshes] { ++refreshes; };
    sources.startDeviceRegistry = [&registryStarts] { ++registryStarts; };
    MainScaffoldViewModel vm(std::move(sources));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(registryStarts, 1);

    online.add(false);
    Office o = BadgeWorld::practice(u"connected"_s, u"connected"_s);
    o.roomManagementEnabled = true;
    world.office.add(o);
    UserProfile me;
    me.role = u"therapist"_s;
    // Hash and salt are both given, so this person has a PIN and the state must not ask for one to
    // be set up.
    me.unlockPinHash = u"h"_s;
    me.unlockPinSalt = u"s"_s;
    AppLockState state;
    state.authenticatedUser = me;
    state.activeAccessType = ActiveAccessType::authenticatedUser;
    world.lock.add(state);
    drainEvents();

    EXPECT_FALSE(vm.state().online);
    // The profile holds the role as text; the state has it as the enum value. It replaces the role
    // the view model had while nobody was signed in.
    EXPECT_EQ(vm.state().userRole, UserRole::therapist);
    EXPECT_FALSE(vm.state().currentAccessNeedsPinSetup);
    EXPECT_TRUE(vm.state().roomManagementEnabled);
    EXPECT_FALSE(vm.state().appointmentRequestsEnabled);
}

TEST(OfficeSetupBadge, CountsOpenStepsAndABankConnectionPendingForLessThanTwoDays)
{
    // A fixed moment is passed into the function, so the limit can be tested to the hour without
    // any clock.
    const DateTime now = DateTime::utc(2026, 3, 10, 12);
    // Builds a practice with just the two bank fields. The e-mail domain keeps no status, which
    // the step count further down treats as an open step.
    const auto office = [](std::optional<QString> bank, std::optional<DateTime> started) {
        Office o;
        o.bankConnectionStatus = bank;
        o.bankConnectionStartedAt = started;
        return std::optional<Office>(o);
    };
    // The limit of two days is exclusive: 47 hours after the start the connection still counts as
    // pending, at exactly 48 hours it no longer does. Without a known start it is not pending
    // either, whatever the status says.
    struct Case {
        const char* name;
        std::optional<Office> office;
        bool pending;
    } cases[] = {
        {"pending 47 h ago", office(u"pending"_s, now.subtract(std::chrono::hours(47))), true},
        {"pending 48 h ago", office(u"pending"_s, now.subtract(std::chrono::hours(48))), false},
        {"pending, start unknown", office(u"pending"_s, std::nullopt), false},
        {"connected", office(u"connected"_s, now.subtract(std::chrono::hours(1))), false},
        {"no practice row", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBankConnectionPending(c.office, now), c.pending);
    }
    // Without a practice row there is nothing to set up yet, so the count is 0 and not 2 for two
    // missing connections.
    EXPECT_EQ(officeSetupIssueCount(std::nullopt), 0);
    EXPECT_EQ(officeSetupIssueCount(office(u"connected"_s, std::nullopt)), 1) << "the e-mail domain has no status";
    // Each of the two connections adds one step while it is open; with both in place the count
    // drops to 0.
    Office both;
    both.bankConnectionStatus = u"connected"_s;
    both.emailDomainStatus = u"connected"_s;
    EXPECT_EQ(officeSetupIssueCount(both), 0);
}
