/*
 * Condenses the live data of the practice into one state: the badge of each main tab and a few
 * flags for the navigation. The constructor subscribes to the sources; a listener stores its rows
 * or a figure counted from them in a member, and nearly all of them then reach updateNavBadges(),
 * directly or through a recompute step. That method builds the whole badge map anew from the
 * stored figures, so sources may arrive in any order and a late one simply corrects the result.
 * Figures must be stored, and flags written to the state, before it runs, because it reads both.
 */
#include "app/ui/office/main/main_scaffold_view_model.h"

#include <algorithm>

#include <QStringList>

#include "app/data/billing/invoice_badge_utils.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "app/data/services/office/office_setup_badge_utils.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/ui/shared/views/calendar/appointment_indicators.h"
#include "app/data/services/patients/pending_proposals.h"
#include "app/ui/office/screens/leistungen/leistungen_category_count.h"
#include "platform/reactive/operators.h"

using namespace Qt::StringLiterals;

namespace {

// Puts the number before the matching form: 1 gives "1 " and the singular, 3 gives "3 " and the
// plural. Zero or less gives no hint, which joinHints() then leaves out.
std::optional<QString> hint(int count, const QString& singular, const QString& plural)
{
    if (count <= 0)
        return std::nullopt;
    return QString::number(count) + u' ' + (count == 1 ? singular : plural);
}

// Joins the hints that are present, in the order given; with none present the result is nullopt
// rather than an empty text.
std::optional<QString> joinHints(std::initializer_list<std::optional<QString>> hints)
{
    QStringList parts;
    for (const auto& part : hints) {
        if (part)
            parts << *part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" · "_s);
}

// The entry "invoice_id" of a sent mail's metadata as an integer (or integer text); none otherwise.
std::optional<qint64> invoiceIdOf(const SentEmail& mail)
{
    // The key is checked first because the lookup below is on a const object and may not add a
    // missing entry.
    if (!mail.metadata.is_object() || !mail.metadata.contains("invoice_id"))
        return std::nullopt;
    const Row& value = mail.metadata["invoice_id"];
    if (isJsonInteger(value))
        return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        // Text is trimmed and must be a number as a whole: " 42 " gives 42, while "42a" leaves ok
        // false and ends in nullopt.
        const qint64 id = rowString(value).trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

bool isSportTherapy(const Treatment& treatment)
{
    return treatment.therapyType.value() == u"sporttherapie"_s;
}

} // namespace

QDebug operator<<(QDebug debug, const MainScaffoldState& state)
{
    // Restores the caller's spacing when the function returns, as nospace() below would otherwise
    // stay in force. A badge without a count prints as -1.
    QDebugStateSaver saver(debug);
    debug.nospace() << "MainScaffoldState(online: " << state.online << ", userRole: " << dbValue(state.userRole)
                    << ", permissions: " << (state.permissions ? "known" : "null") << ", navBadges: {";
    for (const auto& [type, badge] : state.navBadges) {
        debug << typeName(type) << ": " << badge.count.value_or(-1) << ' ' << badge.hint.value_or(QString()) << "; ";
    }
    debug << "}, heldAppointmentMailsCount: " << state.heldAppointmentMailsCount
          << ", currentAccessNeedsPinSetup: " << state.currentAccessNeedsPinSetup
          << ", roomManagementEnabled: " << state.roomManagementEnabled
          << ", appointmentRequestsEnabled: " << state.appointmentRequestsEnabled << ')';
    return debug;
}

// Fills the rules with the real calculations. The lambdas adapt signatures: they reorder
// arguments, wrap the therapist id in a viewer or reduce a pill to its colour. The view model
// tests a rule before calling it, so one left unset counts as 0.
MainScaffoldRules MainScaffoldRules::standard()
{
    MainScaffoldRules rules;
    rules.invoiceStatusPillColor = [](const Invoice& invoice, std::optional<qint64> assigned,
                                      const std::optional<DateTime>& dunning, bool reminder, int dunningDays,
                                      const DateTime& now) -> std::optional<QColor> {
        const auto pill = invoiceStatusPillFor(assigned, dunningDays, dunning, invoice, reminder, now);
        return pill ? std::optional<QColor>(pill->color) : std::nullopt;
    };
    rules.therapistsWithoutAvailabilityCount = ::therapistsWithoutAvailabilityCount;
    rules.isHeldMail = ::isHeldMail;
    rules.isFailedEmailNeedingAction = ::isFailedEmailNeedingAction;
    rules.navBadgeRedIndicatorCount = [](const AppointmentWithDetails& row, const DateTime& now, std::optional<qint64> therapist) {
        return AppointmentIndicators::navBadgeRedIndicatorCount(row, now, IndicatorViewer{therapist});
    };
    rules.countRedBankTransactions = [](const std::vector<BankTransaction>& transactions,
                                        const std::vector<Invoice>& invoices, const QHash<qint64, qint64>& assigned) {
        return ::countRedBankTransactions(transactions, invoices, assigned);
    };
    rules.assignedCentsByInvoiceId = ::assignedCentsByInvoiceId;
    rules.emptyLeistungenCategoryCount = [](bool ordinary, bool sport, bool blocks, const std::vector<Therapist>& therapists) {
        // The order of the three flags is reversed here against the lambda's own. All are bool, so
        // the compiler would not notice a mix-up.
        return ::emptyLeistungenCategoryCount(blocks, sport, ordinary, TherapistRoleUsage::fromTherapists(therapists));
    };
    return rules;
}

// Gives every stream the view model listens to a starting value, so that the constructor can
// subscribe without null checks. The notifiers and callbacks are not set here and are tested
// before use.
MainScaffoldSources::MainScaffoldSources()
    : connectivity(reactive_detail::endedStream<bool>()), appLock(reactive_detail::endedStream<AppLockState>()),
      permissions(reactive_detail::endedStream<OfficePermissions>()), invoices(reactive_detail::endedStream<std::vector<Invoice>>()),
      patients(reactive_detail::endedStream<std::vector<Patient>>()), patientSignatures(reactive_detail::endedStream<std::vector<PatientSignature>>()),
      sentEmails(reactive_detail::endedStream<std::vector<SentEmail>>()), bankTransactions(reactive_detail::endedStream<std::vector<BankTransaction>>()),
      office(reactive_detail::endedStream<std::optional<Office>>()), appointments(reactive_detail::endedStream<std::vector<AppointmentWithDetails>>()),
      waitlistMatches(reactive_detail::endedStream<std::set<qint64>>()), therapists(reactive_detail::endedStream<std::vector<TherapistWithDetails>>()),
      treatments(reactive_detail::endedStream<std::vector<Treatment>>()),
      serviceBlocks(reactive_detail::endedStream<std::vector<HeilpraktikerServiceBlock>>())
{
}

// The base class is initialised before sources_, so the toast service is read before the sources
// are moved away. The listeners capture this and work on sources_, not on the moved parameter.
MainScaffoldViewModel::MainScaffoldViewModel(MainScaffoldSources sources, QObject* parent)
    : StateViewModel<MainScaffoldState>(MainScaffoldState{}, sources.toastService, parent), sources_(std::move(sources))
{
    // Passed as error handler to the sources from the bank transactions on: it drops the error and
    // touches no stored figure.
    const auto ignore = [](std::exception_ptr) {};
    listenTo(sources_.connectivity, [this](const bool& online) { update([&](MainScaffoldState& s) { s.online = online; }); });
    listenTo(sources_.appLock, [this](const AppLockState& lock) {
        // The state has to be written first, since recomputeCalendarRedCount() ends in
        // updateNavBadges(), which reads the PIN flag from it.
        update([&](MainScaffoldState& s) {
            s.userRole = lock.effectiveRole();
            s.currentAccessNeedsPinSetup = lock.currentAccessNeedsPinSetup();
        });
        // Without therapist access the id is cleared, and the indicator rule is then called with
        // no therapist.
        activeTherapistId_ = lock.isTherapistAccess() ? lock.activeTherapistId : std::nullopt;
        recomputeCalendarRedCount();
    });
    listenTo(sources_.permissions, [this](const OfficePermissions& permissions) {
        update([&](MainScaffoldState& s) { s.permissions = permissions; });
        updateNavBadges();
    });
    listenTo(sources_.invoices, [this](const std::vector<Invoice>& invoices) {
        invoices_.clear();
        for (const Invoice& invoice : invoices) {
            if (!invoice.deleted)
                invoices_.push_back(invoice);
        }
        // The count of red transactions depends on the invoices as well as on the transactions, so
        // both listeners repeat it before refreshing the badges.
        recountRedBankTransactions();
        updateNavBadges();
    });
    listenTo(sources_.patients, [this](const std::vector<Patient>& patients) {
        patients_.clear();
        for (const Patient& patient : patients) {
            // The id is the map's key, so a patient without one cannot be stored. Signatures of
            // patients left out here find no match later and are not counted.
            if (!patient.deleted && patient.id)
                patients_.emplace(*patient.id, patient);
        }
        recomputePendingProposals();
    });
    listenTo(sources_.patientSignatures, [this](const std::vector<PatientSignature>& rows) {
        signatures_ = rows;
        recomputePendingProposals();
    });
    listenTo(sources_.sentEmails, [this](const std::vector<SentEmail>& rows) { onSentEmails(rows); });
    listenTo(
        sources_.bankTransactions,
        [this](const std::vector<BankTransaction>& rows) {
            bankTransactions_ = rows;
            // Must precede the recount, which takes these sums along with the rows;
            // redOpenInvoiceCount() reads them too.
            assignedCents_ = sources_.rules.assignedCentsByInvoiceId ? sources_.rules.assignedCentsByInvoiceId(rows)
                                                                     : QHash<qint64, qint64>{};
            recountRedBankTransactions();
            updateNavBadges();
        },
        ignore);
    listenTo(
        sources_.office,
        [this](const std::optional<Office>& office) {
            office_ = office;
            // Without an office, or without a value in it, 30 days apply.
            dunningAfterDays_ = office && office->invoiceDunningAfterDays ? int(*office->invoiceDunningAfterDays) : 30;
            const bool rooms = office && office->roomManagementEnabled.value_or(false);
            // Requests matter while online booking is on and does not confirm by itself. An unset
            // value counts as false: booking on with auto-confirm unset gives true, booking unset
            // gives false.
            const bool requests
                = office && office->onlineBookingEnabled.value_or(false) && !office->onlineBookingAutoConfirm.value_or(false);
            // The state is touched only when a flag changes, and before updateNavBadges(), which
            // decides by appointmentRequestsEnabled whether requests count.
            if (rooms != state().roomManagementEnabled || requests != state().appointmentRequestsEnabled) {
                update([&](MainScaffoldState& s) {
                    s.roomManagementEnabled = rooms;
                    s.appointmentRequestsEnabled = requests;
                });
            }
            updateNavBadges();
        },
        ignore);
    listenTo(
        sources_.appointments,
        [this](const std::vector<AppointmentWithDetails>& rows) {
            appointments_ = rows;
            openAppointmentRequests_ = 0;
            for (const AppointmentWithDetails& row : rows) {
                // The condition adds 1 or 0. Requests are counted even while the office setting is
                // off, so switching it on needs no new appointment rows.
                openAppointmentRequests_ += !row.appointment.deleted
                    && appointmentStatusFromValue(row.appointment.status) == AppointmentStatus::requested;
            }
            recomputeCalendarRedCount();
        },
        ignore);
    listenTo(
        sources_.waitlistMatches,
        [this](const std::set<qint64>& ids) {
            waitlistMatches_ = int(ids.size());
            updateNavBadges();
        },
        ignore);
    listenTo(
        sources_.therapists,
        [this](const std::vector<TherapistWithDetails>& rows) {
            therapists_ = rows;
            updateNavBadges();
        },
        ignore);
    listenTo(
        sources_.treatments,
        [this](const std::vector<Treatment>& rows) {
            treatments_ = rows;
            // Both flags start at false for each delivery, so deleting the last treatment of a
            // kind clears its flag; one live treatment is enough to set it.
            hasOrdinaryTreatments_ = false;
            hasSportTherapies_ = false;
            for (const Treatment& treatment : rows) {
                if (treatment.deleted)
                    continue;
                (isSportTherapy(treatment) ? hasSportTherapies_ : hasOrdinaryTreatments_) = true;
            }
            updateNavBadges();
        },
        ignore);
    listenTo(
        sources_.serviceBlocks,
        [this](const std::vector<HeilpraktikerServiceBlock>& rows) {
            hasServiceBlocks_ = std::any_of(rows.begin(), rows.end(),
                                            [](const HeilpraktikerServiceBlock& block) { return !block.deleted; });
            updateNavBadges();
        },
        ignore);

    if (sources_.messagingEnabled) {
        // The current value is taken by hand and the listener covers later changes. It is
        // registered before refreshMessagingEnabled() is called below, so a change made by that
        // call is not missed.
        messagingEnabled_ = sources_.messagingEnabled->value();
        notifierListeners_.push_back(sources_.messagingEnabled->addListener([this] {
            messagingEnabled_ = sources_.messagingEnabled->value();
            updateNavBadges();
        }));
    }
    if (sources_.refreshMessagingEnabled)
        sources_.refreshMessagingEnabled();
    if (sources_.startDeviceRegistry)
        sources_.startDeviceRegistry();
    // Either notifier may be missing. The listeners store nothing, because baseLoadDone() reads
    // both values afresh on each badge update.
    for (const auto& notifier : {sources_.baseLoadDone, sources_.onboardingRunning}) {
        if (notifier)
            notifierListeners_.push_back(notifier->addListener([this] { updateNavBadges(); }));
    }
}

MainScaffoldViewModel::~MainScaffoldViewModel()
{
    // The listeners capture this and the notifiers are shared, so they may outlive the view model;
    // the listeners are let go before anything they use is torn down.
    notifierListeners_.clear();
    dispose();
}

// True once the base load has finished and no onboarding runs. A missing load notifier counts as
// not loaded, a missing onboarding notifier as not running.
bool MainScaffoldViewModel::baseLoadDone() const
{
    const bool loaded = sources_.baseLoadDone && sources_.baseLoadDone->value();
    const bool onboarding = sources_.onboardingRunning && sources_.onboardingRunning->value();
    return loaded && !onboarding;
}

void MainScaffoldViewModel::recomputeCalendarRedCount()
{
    calendarRedCount_ = 0;
    if (sources_.rules.navBadgeRedIndicatorCount) {
        // Taken once, so that all rows are judged against the same moment. The clock is
        // dereferenced unchecked and must be set whenever the rule is.
        const DateTime now = DateTime::now(*sources_.clock);
        for (const AppointmentWithDetails& row : appointments_) {
            if (row.appointment.id)
                calendarRedCount_ += sources_.rules.navBadgeRedIndicatorCount(row, now, activeTherapistId_);
        }
    }
    updateNavBadges();
}

void MainScaffoldViewModel::recomputePendingProposals()
{
    // A set, because the badge counts patients and not signatures: pending proposals from patients
    // 7, 7 and 9 give 2.
    std::set<qint64> patients;
    for (const PatientSignature& signature : signatures_) {
        if (signature.reviewStatus != u"pending"_s || signature.deleted)
            continue;
        const auto patient = patients_.find(signature.patientId);
        if (patient == patients_.end())
            continue;
        // Complaint proposals are judged on their own, other documents against the stored patient.
        // That is why a change to the patients also triggers this recount.
        const bool actionable = signature.documentType == u"complaint_proposal"_s
            ? hasActionableComplaints(signature)
            : hasActionableMasterDataChanges(signature, patient->second);
        if (actionable)
            patients.insert(signature.patientId);
    }
    pendingProposals_ = int(patients.size());
    updateNavBadges();
}

// Stores the count without refreshing the badges; the caller must do that afterwards.
void MainScaffoldViewModel::recountRedBankTransactions()
{
    redBankTransactions_ = sources_.rules.countRedBankTransactions
        ? sources_.rules.countRedBankTransactions(bankTransactions_, invoices_, assignedCents_)
        : 0;
}

void MainScaffoldViewModel::onSentEmails(const std::vector<SentEmail>& rows)
{
    // All figures start over, since each delivery replaces the previous one; anything not reset
    // here would grow with every update.
    failedEmails_ = 0;
    openLetters_ = 0;
    heldMessages_ = 0;
    reminderSent_.clear();
    latestDunning_.clear();
    for (const SentEmail& mail : rows) {
        if (mail.deleted)
            continue;
        // The three checks are independent, so one mail can raise several counters. They stand
        // before the invoice lookup because mails without an invoice count as well.
        if (sources_.rules.isFailedEmailNeedingAction && sources_.rules.isFailedEmailNeedingAction(mail))
            ++failedEmails_;
        if (mail.provider == u"letter"_s && mail.status == u"pending"_s)
            ++openLetters_;
        if (sources_.rules.isHeldMail && sources_.rules.isHeldMail(mail))
            ++heldMessages_;
        const QString templateId = mail.templateIdentifier.trimmed().toLower();
        const std::optional<qint64> invoiceId = invoiceIdOf(mail);
        if (!invoiceId)
            continue;
        if (templateId == u"invoice_reminder"_s) {
            reminderSent_.insert(*invoiceId);
        } else if (templateId == u"invoice_dunning"_s) {
            // A mail without a sending time is dated by its creation. The latest date per invoice
            // wins whatever the row order: day 10 followed by day 4 keeps day 10.
            const DateTime date = mail.sentAt.value_or(mail.createdAt);
            const auto found = latestDunning_.find(*invoiceId);
            if (found == latestDunning_.end() || found->second.isBefore(date))
                latestDunning_.insert_or_assign(*invoiceId, date);
        }
    }
    updateNavBadges();
}

// Counts drafts and issued invoices whose status pill is red. It runs on every badge update
// instead of being stored, because the result depends on the current time as well as on invoices,
// payments, mails and the dunning period.
int MainScaffoldViewModel::redOpenInvoiceCount() const
{
    if (!sources_.rules.invoiceStatusPillColor)
        return 0;
    const DateTime now = DateTime::now(*sources_.clock);
    int count = 0;
    for (const Invoice& invoice : invoices_) {
        const QString status = invoice.status.trimmed().toLower();
        if (invoice.deleted || (status != u"draft"_s && status != u"issued"_s))
            continue;
        std::optional<qint64> assigned;
        std::optional<DateTime> dunning;
        bool reminder = false;
        // An invoice without an id cannot be looked up; it is still judged, with no payment,
        // dunning or reminder known.
        if (invoice.id) {
            if (const auto found = assignedCents_.constFind(*invoice.id); found != assignedCents_.cend())
                assigned = *found;
            if (const auto found = latestDunning_.find(*invoice.id); found != latestDunning_.end())
                dunning = found->second;
            reminder = reminderSent_.contains(*invoice.id);
        }
        const auto color
            = sources_.rules.invoiceStatusPillColor(invoice, assigned, dunning, reminder, dunningAfterDays_, now);
        // A missing colour or one other than the red constant adds 0, so a new shade of red has to
        // be changed in that constant too.
        count += color && *color == kInvoicePillRed;
    }
    return count;
}

int MainScaffoldViewModel::openAbsenceRequestCount() const
{
    // Until permissions are known the full admin rights apply, so requests are counted; the
    // permissions listener refreshes the badges once they arrive.
    const OfficePermissions& rights = state().permissions ? *state().permissions : OfficePermissions::admin();
    if (!rights.can(OfficePermission::manageAbsences))
        return 0;
    int count = 0;
    for (const TherapistWithDetails& therapist : therapists_) {
        for (const TherapistAbsence& absence : therapist.absences)
            count += !absence.deleted && absence.status == u"requested"_s;
    }
    return count;
}

// Starts from an empty map on every call, so a badge whose count has dropped to zero disappears
// without being removed explicitly.
void MainScaffoldViewModel::updateNavBadges()
{
    if (isDisposed())
        return;
    const bool loaded = baseLoadDone();
    std::map<MainNavItemType, MainNavBadge> badges;
    const auto put = [&badges](MainNavItemType type, MainNavBadgeTone tone, int count, std::optional<QString> text) {
        if (count > 0)
            badges[type] = MainNavBadge{tone, count, std::move(text)};
    };

    // Set directly, as this is a yes-or-no matter with a fixed text and no number in front.
    if (state().currentAccessNeedsPinSetup)
        badges[MainNavItemType::profile] = MainNavBadge{MainNavBadgeTone::error, 1, u"Noch kein PIN vergeben"_s};

    // Open requests count only while the office setting asks for them. With 2 red indicators, 1
    // request and no waitlist match the badge shows 3, and its hint joins two parts.
    const int requests = state().appointmentRequestsEnabled ? openAppointmentRequests_ : 0;
    put(MainNavItemType::calendar, MainNavBadgeTone::error, calendarRedCount_ + requests + waitlistMatches_,
        joinHints({hint(calendarRedCount_, u"offener Hinweis an einem Termin dieser Woche oder ein fehlender Status der letzten Wochen"_s,
                        u"offene Hinweise an Terminen dieser Woche und fehlende Status der letzten Wochen"_s),
                   hint(requests, u"offene Terminanfrage"_s, u"offene Terminanfragen"_s),
                   hint(waitlistMatches_, u"Warteeintrag mit freiem Termin"_s, u"Warteeinträge mit freiem Termin"_s)}));

    put(MainNavItemType::patients, MainNavBadgeTone::warning, pendingProposals_,
        hint(pendingProposals_, u"offener Änderungswunsch"_s, u"offene Änderungswünsche"_s));

    // Stays at 0 until baseLoadDone() holds, so lists that are still filling raise no badge; the
    // absences below follow the same rule.
    const int withoutHours = loaded && sources_.rules.therapistsWithoutAvailabilityCount
        ? sources_.rules.therapistsWithoutAvailabilityCount(therapists_, office_)
        : 0;
    const int absences = loaded ? openAbsenceRequestCount() : 0;
    put(MainNavItemType::therapists, MainNavBadgeTone::error, withoutHours + absences,
        joinHints({hint(withoutHours, u"Therapeut ohne Arbeitszeiten"_s, u"Therapeuten ohne Arbeitszeiten"_s),
                   hint(absences, u"offener Abwesenheits-Antrag"_s, u"offene Abwesenheits-Anträge"_s)}));

    const int redInvoices = redOpenInvoiceCount();
    put(MainNavItemType::invoice, MainNavBadgeTone::error, redInvoices + redBankTransactions_,
        joinHints({hint(redInvoices, u"überfällige Rechnung"_s, u"überfällige Rechnungen"_s),
                   hint(redBankTransactions_, u"Kontoeingang ohne Zuordnung"_s, u"Kontoeingänge ohne Zuordnung"_s)}));

    // Adds 1 to the count but brings its own text, because hint() would put a number before it. An
    // unfinished base load keeps it silent.
    const bool messagingOff = loaded && !messagingEnabled_;
    put(MainNavItemType::communication, MainNavBadgeTone::error,
        failedEmails_ + openLetters_ + heldMessages_ + int(messagingOff),
        joinHints({hint(failedEmails_, u"fehlgeschlagene E-Mail"_s, u"fehlgeschlagene E-Mails"_s),
                   hint(openLetters_, u"offener Briefversand"_s, u"offene Briefversände"_s),
                   hint(heldMessages_, u"Nachricht wartet auf Freigabe"_s, u"Nachrichten warten auf Freigabe"_s),
                   messagingOff ? std::optional<QString>(u"Nachrichtenversand ist abgeschaltet"_s) : std::nullopt}));

    const int setup = officeSetupIssueCount(office_);
    int emptyCategories = 0;
    // Needs the office and the finished base load: before the treatments and service blocks arrive
    // their flags are all false, the same as for empty categories. The setup steps above do not
    // wait for the load.
    if (office_ && loaded && sources_.rules.emptyLeistungenCategoryCount) {
        std::vector<Therapist> therapists;
        for (const TherapistWithDetails& row : therapists_)
            therapists.push_back(row.therapist);
        emptyCategories = sources_.rules.emptyLeistungenCategoryCount(hasOrdinaryTreatments_, hasSportTherapies_,
                                                                     hasServiceBlocks_, therapists);
    }
    put(MainNavItemType::office, MainNavBadgeTone::error, setup + emptyCategories,
        joinHints({hint(setup, u"offener Einrichtungsschritt"_s, u"offene Einrichtungsschritte"_s),
                   hint(emptyCategories, u"Leistungs-Kategorie ohne Einträge"_s, u"Leistungs-Kategorien ohne Einträge"_s)}));

    // Badges and held mails go out in one update, so listeners never see new badges beside an old
    // figure. The held mails are also part of the communication badge.
    update([&](MainScaffoldState& s) {
        s.navBadges = std::move(badges);
        s.heldAppointmentMailsCount = heldMessages_;
    });
}
