#pragma once

// "Stammdaten": for an existing patient the completeness banner and the review of the patient's
// questionnaire proposals over a masonry grid of the record's cards
// (person, contact, appointment preference, insurance, consent, referrals, anamnesis, preferences, notes,
// administration); for a new patient the four form cards alone. The whole form the screen's "Speichern"
// validates lies under this widget.
//
// Decided: the grid is made anew when the fingerprint of what it shows changes (read mode: the texts too;
// edit mode: only what changes the cards' make-up), and the field that had the focus gets it back. The
// banner and the anamnesis card stay across those rebuilds: they keep state of their own (the banner's
// fade, the anamnesis card's unsaved answers).

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/async/life_guard.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class AnamneseSection;
class MasonryGrid;
class PatientDetailViewModel;
class ProfileCompletenessBanner;
class ProposalReviewSection;
class QVBoxLayout;

namespace patient_detail {

class MasterDataTab final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The questionnaire overview of the patient.
        std::function<void()> openQuestionnaire;
        bool canViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
        // Runs before the own delete (the screen leaves quietly afterwards).
        std::function<void()> beforeDelete;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    MasterDataTab(PatientDetailViewModel& viewModel, Services services, QWidget* parent = nullptr);
    ~MasterDataTab() override;

    // Shows the view model's state; rebuilds the cards only when what they show changed.
    void render();
    // The object names of the grid's cards, in order.
    QStringList cardNames() const;
    MasonryGrid* grid() const { return grid_; }
    AnamneseSection* anamneseSection() const;
    ProfileCompletenessBanner* banner() const;
    ProposalReviewSection* proposalSection() const;
    int rebuildCount() const { return rebuilds_; }
    // The space above the cards: 36 for a new patient, else 16.
    int topPadding() const;
    // The read view's add link of "Geburtsdatum".
    void pickBirthDate();

private:
    QString fingerprint() const;
    void rebuild();
    void chainFocus();

    PatientDetailViewModel& vm_;
    Services services_;
    QVBoxLayout* column_ = nullptr;
    QPointer<ProfileCompletenessBanner> banner_;
    QPointer<ProposalReviewSection> proposals_;
    QPointer<AnamneseSection> anamnese_;
    QString anamneseKey_;
    MasonryGrid* grid_ = nullptr;
    QString shown_;
    int rebuilds_ = 0;
    LifeGuard alive_;
};

} // namespace patient_detail
