#pragma once

// The settings cards of the automatic patient e-mails: which ones exist (review request, recall,
// open-appointments reminder, appointment reminder, birthday greeting, payment-difference notice), the day
// offsets of the first two, and which prepared kinds go out without approval. Every switch moves at once
// and only it goes back when its write fails; nothing can be used before the stored values are read.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/entities/office.h"
#include "app/data/services/mail/mail_job_runner.h"
#include "app/data/services/office/mail_settings.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"

class FieldText;
class Section;
class SwitchDefault;
class TextController;
class ToastService;

class PatientMailAutomationSection final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<PatientMailAutomationSettings>()> getPatientMailAutomationSettings;
        std::function<QCoro::Task<void>(PatientMailAutomationSettings)> setPatientMailAutomationSettings;
        std::function<QCoro::Task<std::optional<Office>>()> getOffice;
        std::function<QCoro::Task<bool>()> getOpenAppointmentsReminderEnabled;
        std::function<QCoro::Task<void>(bool)> setOpenAppointmentsReminderEnabled;
        std::function<QCoro::Task<AutoSendMailSettings>()> getAutoSendMailSettings;
        std::function<QCoro::Task<void>(QString kind, bool autoSend)> setAutoSendMail;
        std::function<QCoro::Task<AlwaysOnMailSettings>()> getAlwaysOnMailSettings;
        std::function<QCoro::Task<void>(QString kind, bool enabled)> setAlwaysOnMail;
        std::shared_ptr<ToastService> toasts;
        // The mailing jobs' last run, and the text saying it; no line without them.
        std::optional<Stream<MailJobReport>> jobReports;
        std::function<QString(const MailJobReport&)> jobReportText;
    };

    explicit PatientMailAutomationSection(Dependencies dependencies, QWidget* parent = nullptr);
    ~PatientMailAutomationSection() override;

    // The trimmed text as a whole number of days from 1 to 90, else `current`.
    static qint64 parseDays(const QString& text, qint64 current);

    QCoro::Task<void> load();
    bool isLoaded() const { return loaded_; }
    bool billsStatutoryInsurance() const { return statutory_; }
    const std::optional<PatientMailAutomationSettings>& settings() const { return settings_; }
    bool openAppointmentsReminder() const { return openAppointments_; }
    const AlwaysOnMailSettings& alwaysOnSettings() const { return alwaysOn_; }
    const AutoSendMailSettings& autoSendSettings() const { return autoSend_; }

    TextController& reviewDays() const { return *reviewDays_; }
    TextController& recallDays() const { return *recallDays_; }
    // The day field was left or submitted.
    QCoro::Task<void> submitReviewDays();
    QCoro::Task<void> submitRecallDays();

    SwitchDefault* reviewToggle() const { return review_.toggle; }
    SwitchDefault* recallToggle() const { return recall_.toggle; }
    SwitchDefault* openAppointmentsToggle() const { return openAppointmentsRow_.toggle; }
    // Null for a kind without a row.
    SwitchDefault* alwaysOnToggle(const QString& kind) const;
    SwitchDefault* autoSendToggle(const QString& kind) const;
    // Whether the row of the review request / the auto-send row of a kind is shown.
    bool isReviewRowShown() const;
    bool isAutoSendRowShown(const QString& kind) const;
    FieldText* reviewDaysField() const { return review_.days; }
    FieldText* recallDaysField() const { return recall_.days; }
    // "Automatische E-Mails: zuletzt geprüft …"; null without job reports.
    QWidget* jobStatus() const { return jobStatus_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        SwitchDefault* toggle = nullptr;
        QWidget* daysBox = nullptr;
        FieldText* days = nullptr;
    };
    Row makeRow(const QString& title, const QString& description, std::function<void(bool)> onToggle,
                std::shared_ptr<TextController> days = nullptr, std::function<void()> onSubmitDays = {});
    void render();
    QCoro::Task<void> save(PatientMailAutomationSettings next, QString successText);
    QCoro::Task<void> saveOpenAppointmentsReminder(bool value);
    QCoro::Task<void> saveAlwaysOn(QString kind, QString label, bool value);
    QCoro::Task<void> saveAutoSend(QString kind, bool value);
    void toast(bool ok, const QString& text);

    Dependencies d_;
    std::optional<PatientMailAutomationSettings> settings_;
    bool openAppointments_ = false;
    AlwaysOnMailSettings alwaysOn_;
    AutoSendMailSettings autoSend_;
    bool loaded_ = false;
    bool statutory_ = true;
    QWidget* jobStatus_ = nullptr;
    Subscription jobReports_;
    std::shared_ptr<TextController> reviewDays_;
    std::shared_ptr<TextController> recallDays_;

    Section* automation_ = nullptr;
    Row review_;
    Row recall_;
    Row openAppointmentsRow_;
    std::map<QString, Row> alwaysOnRows_;
    std::map<QString, Row> autoSendRows_;
};
