#pragma once

// The banner over the prescription's cards: how many required fields are filled (a ring with the share),
// the missing ones as chips that lead to their field, and "Manuell vervollständigen". Once everything is
// filled it stays two seconds, fades out (500 ms) and collapses (400 ms); while editing it stays, and a
// field emptied again brings it back at full size. The delays run on the scheduler; the animations only
// draw what the flags already say.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/data/billing/gkv/gkv_deadlines.h"
#include "app/data/services/prescriptions/prescription_completeness.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"
#include "app/ui/shared/views/layout/timed_transition.h"

class BaseText;
class QBoxLayout;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
enum class PrescriptionFormField;

// The form field a completeness item leads to; none for the date, birth date, insurance type, scan and
// the two statutory choices.
std::optional<PrescriptionFormField> focusFieldFor(PrescriptionRequiredField field);
// "12 of 17" → "71 %".
QString completenessPercentText(int satisfied, int total);
// The chip's tooltip.
QString completenessChipTooltip(PrescriptionRequiredField field);

// The ring with the share in its centre, animated over 400 ms on the scheduler.
class PrescriptionCompletenessRing final : public QWidget {
    Q_OBJECT
public:
    explicit PrescriptionCompletenessRing(Scheduler& scheduler, QWidget* parent = nullptr);
    void setShare(double share, const QString& text);
    QString text() const { return text_; }
    double shownShare() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double shown_ = 0;
    QString text_;
    TimedTransition animation_;
};

class PrescriptionCompletenessBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFadeDelay{2000};
    static constexpr std::chrono::milliseconds kFadeDuration{500};
    static constexpr std::chrono::milliseconds kCollapseDuration{400};
    static constexpr std::chrono::milliseconds kFocusDelay{80};

    struct Callbacks {
        // "Rezept scannen" and the scan chip; none: no scan button.
        std::function<void()> scan;
        // Enters edit mode with the missing fields highlighted.
        std::function<void()> completeByHand;
        // Focuses a form field (the banner waits the 80 ms).
        std::function<void(PrescriptionFormField field)> focus;
    };

    PrescriptionCompletenessBanner(Callbacks callbacks, Scheduler& scheduler, QWidget* parent = nullptr);
    ~PrescriptionCompletenessBanner() override;

    // What the banner shows for these checks; `wide`: 700 or more pixels of screen.
    void setChecks(const std::vector<PrescriptionCompletenessCheck>& checks, bool editing, bool wide);

    bool isHiddenForGood() const { return hidden_; }
    bool isFading() const { return fading_; }
    bool isCollapsed() const { return collapsed_; }
    QString title() const;
    QString percentText() const;
    // The share the ring draws now (it moves there over 400 ms).
    double shownShare() const;
    QStringList chipLabels() const;
    // What a tap on the chip of `field` / on "Manuell vervollständigen" does.
    void tapChip(PrescriptionRequiredField field);
    void completeByHand();

private:
    void go(std::optional<PrescriptionFormField> focus);
    void reset();
    void startFade();
    void collapse();
    void rebuildChips(const std::vector<PrescriptionRequiredField>& missing);

    Callbacks callbacks_;
    Scheduler& scheduler_;
    bool hidden_ = false;
    bool fading_ = false;
    bool collapsed_ = false;
    bool complete_ = false;
    Subscription timer_;
    Subscription focusTimer_;
    std::vector<PrescriptionRequiredField> missing_;
    QWidget* card_ = nullptr;
    QBoxLayout* main_ = nullptr;
    PrescriptionCompletenessRing* ring_ = nullptr;
    // Green when complete, in the error colour while incomplete; one of them shows.
    BaseText* completeTitle_ = nullptr;
    BaseText* incompleteTitle_ = nullptr;
    QWidget* countPill_ = nullptr;
    BaseText* countText_ = nullptr;
    BaseText* subtitle_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* buttons_ = nullptr;
    QStringList chipLabels_;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QPropertyAnimation* shrink_ = nullptr;
};

// "Fristen": the statutory deadline warnings, a count badge red when one has expired, else teal.
class PrescriptionDeadlineWarningsSection final : public QWidget {
    Q_OBJECT
public:
    explicit PrescriptionDeadlineWarningsSection(const std::vector<GkvDeadlineWarning>& warnings,
                                                 QWidget* parent = nullptr);
    QColor badgeColor() const { return badgeColor_; }

private:
    QColor badgeColor_;
};
