#pragma once

// The set-up wizard's finishing run: everything entered is written in labelled sub-steps after the wizard
// has closed. It belongs to this long-lived service object, not to the wizard, because the wizard and its
// fields are gone when the writes happen; it works on a snapshot taken before the wizard closed.
//
// Each labelled sub-step is isolated: its failure is logged with its label and the run goes on, so a
// refused PIN or a failed photo upload never keeps the practice data, the treatments or the completion
// mark from being stored. The user sees no error of this run.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/onboarding/onboarding_state.h"
#include "platform/reactive/change_notifier.h"
#include "platform/values/row.h"

class BackendClient;
class CalendarImportService;
class Clock;
class OfficeService;
class UniversalEntityService;
class UniversalOneToManyService;

// Everything the run needs, copied from the wizard before it closes.
struct OnboardingSnapshot {
    std::optional<QString> name;
    std::optional<QString> street;
    std::optional<QString> houseNumber;
    std::optional<QString> zip;
    std::optional<QString> city;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> website;
    std::optional<Salutation> salutation; // only when chosen on its page
    std::optional<BillingChoice> billing;
    std::optional<AppointmentDurationPreset> durationPreset;
    int slotMinutes = 30;
    std::vector<OnboardingTherapist> therapists;
    std::map<int, OnboardingWorkingHours> hoursByTherapist; // by position in `therapists`
    std::optional<QString> pin;                             // only when the PIN inputs were valid
    qint64 paymentReminderDays = 14;
    qint64 dunningDays = 14;
    qint64 dunningFeeCents = 0;
    std::vector<MatchedAppointment> calendarMatched;
    int calendarTherapistOptionIndex = 0;
    std::vector<qint64> existingTherapistIds;
};

// The raw texts of the wizard's input fields that the snapshot reads.
struct OnboardingFieldTexts {
    QString name;
    QString street;
    QString houseNumber;
    QString zip;
    QString city;
    QString phone;
    QString email;
    QString website;
    QString paymentReminderDays;
    QString dunningDays;
    QString dunningFee;
};

// The snapshot of a wizard's state and field texts; `validPin` is the trimmed PIN when the PIN inputs are
// valid, else none.
OnboardingSnapshot takeOnboardingSnapshot(const OnboardingState& state, const OnboardingFieldTexts& texts,
                                          std::optional<QString> validPin);
// The therapist who gets the imported calendar appointments for the calendar page's option `optionIndex`:
// the existing therapists come first, then the wizard's entries. An entry resolves through the run's
// position -> id map, so an entry whose add failed gives none rather than its neighbour's id. An index
// beyond the choice falls back to the first created therapist, else the first existing one.
std::optional<qint64> resolveCalendarTherapistId(const std::map<int, qint64>& createdIdsByPosition, int entryCount,
                                                 const std::vector<qint64>& existingIds, int optionIndex);
// A day count field: the trimmed text as a whole number; 14 for anything else and for a negative number.
qint64 parseDays(const QString& text);
// The dunning fee field in cents; 0 when it is no euro amount or a negative one.
qint64 parseDunningFeeCents(const QString& text);

class OnboardingFinisher : public std::enable_shared_from_this<OnboardingFinisher> {
public:
    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalOneToManyService> children;
        // Reads the default treatment catalogue.
        std::shared_ptr<BackendClient> client;
        // The signed-in user's own unlock PIN; false when it was refused or not stored.
        std::function<QCoro::Task<bool>(QString pin)> setOwnPin;
        // Uploads a therapist's photo; none where the program offers no photo upload.
        std::function<QCoro::Task<void>(qint64 therapistId, QByteArray bytes, QString extension)> uploadTherapistImage;
        // Writes the matched calendar appointments; none: the calendar sub-step fails (and is logged).
        std::shared_ptr<CalendarImportService> calendarImport;
        // Records a usage event.
        std::function<void(const QString& event, Row properties)> track;
        // True while a run writes (the main scaffold holds back its loaded state meanwhile).
        std::shared_ptr<ValueNotifier<bool>> running;
    };

    OnboardingFinisher(Dependencies dependencies, Clock& clock);
    ~OnboardingFinisher();

    // Starts the run without waiting for it; the finisher keeps itself alive until the run ends.
    void start(OnboardingSnapshot snapshot, std::optional<StartMode> startMode);
    // The run itself: `running` is true from its first write to its end, also when an error escapes.
    QCoro::Task<void> persistSnapshot(OnboardingSnapshot snapshot, std::optional<StartMode> startMode);

    // Runs one labelled sub-step: a failure is logged with the label and swallowed.
    static QCoro::Task<void> step(QString label, std::function<QCoro::Task<void>()> action);

private:
    static QCoro::Task<void> persistSnapshotKeepingAlive(std::shared_ptr<OnboardingFinisher> self,
                                                         OnboardingSnapshot snapshot, std::optional<StartMode> startMode);
    QCoro::Task<void> persistSnapshotSteps(OnboardingSnapshot snapshot, std::optional<StartMode> startMode);
    QCoro::Task<void> writePracticeData(OnboardingSnapshot snapshot);
    QCoro::Task<void> writeSalutation(Salutation salutation);
    QCoro::Task<void> writeBilling(BillingChoice billing);
    QCoro::Task<void> writeDeadlines(OnboardingSnapshot snapshot);
    QCoro::Task<void> writeDuration(AppointmentDurationPreset preset, int slotMinutes);
    // The therapists' ids by entry position.
    QCoro::Task<std::map<int, qint64>> writeTherapists(std::vector<OnboardingTherapist> therapists);
    QCoro::Task<void> uploadPhoto(qint64 therapistId, QByteArray bytes, QString extension);
    QCoro::Task<void> writeWorkingHours(std::map<int, OnboardingWorkingHours> plans, std::map<int, qint64> therapistIds);
    QCoro::Task<void> writePin(QString pin);
    QCoro::Task<void> importTreatmentsIfNone();
    QCoro::Task<void> importCalendar(std::vector<MatchedAppointment> matches, qint64 therapistId);
    QCoro::Task<void> markCompleted();

    Dependencies deps_;
    Clock& clock_;
};

// The wizard's end, at most once per wizard: without the set-up pages it only closes the wizard; otherwise
// it takes the snapshot, closes the wizard and then starts the finishing run.
class OnboardingFinish {
public:
    OnboardingFinish(std::shared_ptr<OnboardingFinisher> finisher, bool setupNeeded, std::function<void()> onDone);

    void finish(const std::function<OnboardingSnapshot()>& takeSnapshot, std::optional<StartMode> startMode);
    bool hasRun() const { return hasRun_; }

private:
    std::shared_ptr<OnboardingFinisher> finisher_;
    bool setupNeeded_;
    std::function<void()> onDone_;
    bool hasRun_ = false;
};
