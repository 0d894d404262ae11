#pragma once

// The editor of one waitlist entry (or a new one for a patient): availability text, preferred therapist,
// appointment length (fixed when the practice presets one), urgency, validity in days and a note. Holds its
// own fields and notifies on every change; the preview reads the therapists' hours from it.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QCoro/QCoroTask>

#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/ui/shared/main/view_model_base.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class WaitlistEntryViewModel final : public ViewModelBase {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<std::optional<Office>>()> getOffice;
        std::function<QCoro::Task<qint64>()> getOfficeId;
        Stream<std::vector<Therapist>> therapists;
        Stream<std::vector<TherapistWithDetails>> therapistsWithDetails;
        Stream<std::vector<WaitlistEntry>> entries;
        Stream<std::vector<Patient>> patients;
        std::function<QCoro::Task<std::optional<WaitlistEntry>>(WaitlistEntry)> add;
        // Mirrors the added row locally; a failure there changes nothing.
        std::function<QCoro::Task<void>(WaitlistEntry)> storeLocally;
        std::function<QCoro::Task<bool>(WaitlistEntry)> update;
        std::function<QCoro::Task<bool>(qint64)> removeEntry;
        // Hands the typed availability to the input log (not awaited).
        std::function<void(QString source, QString text)> logInput;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };

    WaitlistEntryViewModel(Dependencies dependencies, std::optional<qint64> entryId, std::optional<qint64> patientId,
                           QObject* parent = nullptr);
    ~WaitlistEntryViewModel() override;

    std::optional<qint64> entryId;
    std::optional<qint64> patientId;
    std::shared_ptr<TextController> availabilityController = std::make_shared<TextController>();
    std::shared_ptr<TextController> noteController = std::make_shared<TextController>();
    std::optional<qint64> selectedTherapistId;
    QString urgency = QStringLiteral("normal");
    int durationDays = 7;
    int appointmentMinutes = 60;
    std::optional<int> presetMinutes;
    int slotLengthMinutes = 30;
    std::optional<Patient> patient;
    std::vector<Therapist> therapists;
    std::vector<TherapistWithDetails> therapistsWithDetails;
    std::optional<WaitlistEntry> entry;
    bool isLoading = true;
    bool loadFailed = false;
    bool isSaving = false;

    void setDuration(int days);
    void setUrgency(const QString& value);
    void setAppointmentMinutes(int minutes);
    void setTherapist(std::optional<qint64> id);

    std::vector<int> durationOptions() const;
    std::vector<Therapist> selectableTherapists() const;
    bool isSingleTherapistPractice() const;
    bool hasUnsavedChanges() const;
    std::optional<QColor> selectedTherapistColor() const;
    bool previewShowWeekends() const;
    std::pair<int, int> previewHourWindow() const;

    QCoro::Task<bool> save();
    QCoro::Task<bool> deleteEntry();

private:
    struct Initial {
        QString availability;
        QString note;
        std::optional<qint64> therapistId;
        QString urgency = QStringLiteral("normal");
        int days = 7;
        int minutes = 60;
    };
    QCoro::Task<void> load();
    std::vector<const TherapistWithDetails*> relevantTherapists() const;
    void error(const QString& message);

    Dependencies dependencies_;
    Initial initial_;
};
