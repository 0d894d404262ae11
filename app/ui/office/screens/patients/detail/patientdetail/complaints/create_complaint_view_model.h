#pragma once

// The page that creates one complaint: the entry being filled in, its description, and the save that
// writes it through the complaint service once.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointF>

#include "app/data/entities/complaint_entry.h"
#include "app/ui/shared/main/state_view_model.h"

class ComplaintService;
class TextController;

struct CreateComplaintState {
    ComplaintEntry entry;
    bool isSaving = false;

    bool operator==(const CreateComplaintState&) const = default;
};

class CreateComplaintViewModel final : public StateViewModel<CreateComplaintState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ComplaintService> complaints;
        std::function<QCoro::Task<qint64>()> getOfficeId;
        std::shared_ptr<ToastService> toasts;
    };

    CreateComplaintViewModel(Dependencies dependencies, qint64 patientId, QObject* parent = nullptr);
    ~CreateComplaintViewModel() override;

    qint64 patientId() const { return patientId_; }
    const std::shared_ptr<TextController>& description() const { return description_; }

    void addBodyPoint(std::optional<QPointF> point);
    void clearBodyPoints();
    void updateDuration(const QString& duration);
    // The slider's value rounded to the nearest level, halves away from zero.
    void updatePainLevel(double value);
    void togglePainCharacter(const QString& character);
    void updateOperated(bool operated);
    // True once the complaint is stored (the page closes then); false when nothing was written.
    QCoro::Task<bool> save();

private:
    void updateEntry(const ComplaintEntry::Changes& changes);

    Dependencies d_;
    qint64 patientId_;
    std::shared_ptr<TextController> description_;
};
