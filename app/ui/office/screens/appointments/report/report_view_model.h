#pragma once

// The treatment report of one appointment while it is written. The text lives here; the page's field
// shows it and hands every edit back. Each edit is written as a draft 400 ms later (or removed when the
// text is back to the saved one), so nothing typed is lost when the page goes; a draft from an earlier
// visit comes back unless the user has typed meanwhile. Saving writes the report with its time and marks a
// planned appointment as completed once it has begun: a report written ahead (a plan for tomorrow) leaves
// the appointment planned, so it can still be moved and is not printed as taken place. The page is told to move the cursor to the end and to take the focus
// through signals.
//
// Decided: a change the view model makes itself comes back from the field as an edit with the very same
// text; such an echo changes nothing, so no listener has to be detached while the text is replaced.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class ReportDraftService;
class ReportImproverHelper;
class TrackingService;
class UniversalEntityService;

struct ReportState {
    qint64 appointmentId = 0;
    bool isListening = false;
    bool isSaving = false;
    bool draftRestored = false;
    bool operator==(const ReportState&) const = default;
};

class ReportViewModel final : public StateViewModel<ReportState> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDraftDelay{400};
    static constexpr std::chrono::milliseconds kFocusDelay{300};

    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<ReportDraftService> drafts;
        std::shared_ptr<ReportImproverHelper> improver;
        std::shared_ptr<TrackingService> tracking;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
        // Closes the page, with the saved text after a save; the page may refuse.
        std::function<void(std::optional<QString> result)> close;
    };
    struct Arguments {
        qint64 appointmentId = 0;
        std::optional<QString> initialReport;
        std::optional<QString> previousReport;
        std::optional<QString> finding;
        QString appointmentStatus = QStringLiteral("planned");
        // None: not known to have begun, so the status stays.
        std::optional<DateTime> appointmentStart;
    };

    ReportViewModel(Dependencies dependencies, Arguments arguments, QObject* parent = nullptr);
    ~ReportViewModel() override;

    const QString& text() const { return text_; }
    const QString& savedText() const { return savedText_; }
    bool isImproving() const { return improving_; }
    bool hasPreviousReport() const { return !previousReport_.trimmed().isEmpty(); }
    bool marksCompleted(const QString& text) const;
    // A planned appointment that has not begun yet: saving keeps it planned, and the page says so.
    bool keepsPlannedStatus() const;

    // The field's text changed.
    void onTextEdited(const QString& text);
    void applyPreviousReport();
    QCoro::Task<void> discardDraft();
    QCoro::Task<void> improveReportWithAi();
    QCoro::Task<void> saveReport();
    QCoro::Task<void> cancel();
    // The page went away: a pending draft write runs now.
    void close();

signals:
    // The text was replaced; the field shows it with the cursor at its end.
    void textReplaced(const QString& text);
    void focusRequested();

private:
    QCoro::Task<void> restoreDraft();
    void replaceText(const QString& text);
    void scheduleDraftWrite();
    void writeDraft();
    void cancelDraftTimer();
    // The page is there to show a toast or to close.
    bool pageShown() const;

    Dependencies d_;
    QString text_;
    QString savedText_;
    QString previousReport_;
    QString finding_;
    QString appointmentStatus_;
    std::optional<DateTime> appointmentStart_;
    bool improving_ = false;
    bool closed_ = false;
    bool draftPending_ = false;
    Subscription draftTimer_;
    Subscription focusTimer_;
};
