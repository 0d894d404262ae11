#pragma once

// The banner at the top of the master-data tab: which master data is still missing, a chip per missing
// field that opens the editor at it, and once the last one is filled a short green "complete" state that
// fades out and collapses after the editor was closed. A patient complete from the start never sees it.

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/timed_transition.h"

class QGraphicsOpacityEffect;
class QBoxLayout;
class QVBoxLayout;
class ButtonPrimary;
class TextBodyMedium;
class TextTitleLarge;
class WrapLayout;
class CompletenessRing;

// One entry of the banner's list; `target` is the editor field it jumps to (none for the insurance type).
struct CompletenessField {
    bool ok = false;
    Symbol icon;
    QString label;
    std::optional<PatientField> target;
};

// The entries for the editor's current content, in the banner's order ("Versicherung" and
// "Versichertennummer" only for statutory or unset insurance types).
std::vector<CompletenessField> completenessFields(const PatientDetailViewModel& model);

class ProfileCompletenessBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 700;

    ProfileCompletenessBanner(PatientDetailViewModel& model, Scheduler& scheduler = Scheduler::system(),
                              QWidget* parent = nullptr);
    ~ProfileCompletenessBanner() override;

    // Re-reads the view model and the editor.
    void rebuild();

    bool wasIncomplete() const { return wasIncomplete_; }
    bool isCompleted() const { return completed_; }
    bool isFading() const { return fading_; }
    bool isFadeScheduled() const { return fadeScheduled_; }
    bool isHidden() const { return hidden_; }
    // The banner shows its content (not the empty box of a complete patient or a faded banner).
    bool showsContent() const;
    QStringList chipLabels() const;
    qreal opacity() const;
    ButtonPrimary* completeButton() const { return button_; }
    // The chip's tap, as a click would do it.
    void tapChip(const QString& label);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void go(const CompletenessField& field);
    void scheduleFadeOut();
    void cancelFade();
    void render(const std::vector<CompletenessField>& fields, int missing);
    void placeButton();

    PatientDetailViewModel& model_;
    Scheduler& scheduler_;
    bool wasIncomplete_ = false;
    bool completed_ = false;
    bool fading_ = false;
    bool fadeScheduled_ = false;
    bool hidden_ = false;
    Subscription fadeTimer_;
    Subscription frame_;
    Subscription focusDelay_;
    TimedTransition opacityTransition_;
    TimedTransition collapseTransition_;
    bool opacityTarget_ = true;
    std::vector<CompletenessField> missing_;

    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* effect_ = nullptr;
    CompletenessRing* ring_ = nullptr;
    TextTitleLarge* title_ = nullptr;
    QWidget* badge_ = nullptr;
    TextBodyMedium* subtitle_ = nullptr;
    QWidget* chips_ = nullptr;
    WrapLayout* chipLayout_ = nullptr;
    ButtonPrimary* button_ = nullptr;
    QBoxLayout* row_ = nullptr;
    QVBoxLayout* texts_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;
};
