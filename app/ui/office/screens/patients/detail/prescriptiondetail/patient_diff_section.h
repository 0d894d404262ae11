#pragma once

// "Werte aus dem Rezept übernehmen": the card that lists where the patient's data printed on the
// prescription differs from the patient's record, row by row with the record's value and the
// prescription's, to take over or reject one at a time or all at once. When the last row is settled the
// card keeps showing the rows it had, fades out (500 ms) and then collapses (400 ms); new rows bring it
// back at once.

#include <functional>
#include <vector>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/services/prescriptions/prescription_patient_diff.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class ButtonOutlined;
class ButtonPrimary;
class ProposalChangeItem;
class QGraphicsOpacityEffect;
class QVBoxLayout;
class Section;

class PatientDiffSection final : public QWidget {
    Q_OBJECT
public:
    // Narrower than this: "Ablehnen"/"Übernehmen" without icons.
    static constexpr int kWideFrom = 420;

    struct Callbacks {
        std::function<void(const QString& key)> accept;
        std::function<void(const QString& key)> reject;
        std::function<void(const QStringList& keys)> acceptAll;
        std::function<void(const QStringList& keys)> rejectAll;
    };

    PatientDiffSection(Callbacks callbacks, Scheduler& scheduler, QWidget* parent = nullptr);
    ~PatientDiffSection() override;

    static bool hasDiffs(const Patient& patient, const Prescription& prescription);
    static int diffCount(const Patient& patient, const Prescription& prescription);
    // Names, birth date, the four address keys, anything else.
    static Symbol iconForKey(const QString& key);

    // The rows of this patient and prescription.
    void setValues(const Patient& patient, const Prescription& prescription);

    const std::vector<PatientDiffEntry>& shownEntries() const { return remembered_; }
    bool isFadingOut() const { return fadingOut_; }
    bool isCollapsed() const { return collapsed_; }
    qreal opacity() const;
    std::vector<ProposalChangeItem*> items() const;
    // The shown action labels, left to right.
    QStringList actionLabels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void rebuildSection(int count);
    void startFade();
    void placeActions();
    QStringList shownKeys() const;

    Callbacks callbacks_;
    Scheduler& scheduler_;
    std::vector<PatientDiffEntry> remembered_;
    bool shown_ = false;
    bool fadingOut_ = false;
    bool collapsed_ = false;
    QString renderedKey_;
    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* effect_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    Section* section_ = nullptr;
    ButtonOutlined* rejectNarrow_ = nullptr;
    ButtonOutlined* rejectWide_ = nullptr;
    ButtonPrimary* acceptNarrow_ = nullptr;
    ButtonPrimary* acceptWide_ = nullptr;
    std::vector<QPointer<ProposalChangeItem>> items_;
    TimedTransition opacityTransition_;
    TimedTransition collapseTransition_;
    Subscription frame_;
    LifeGuard alive_;
};
