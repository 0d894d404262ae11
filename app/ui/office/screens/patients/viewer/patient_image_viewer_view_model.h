#pragma once

// The media viewer's view model: a patient's photos and videos as the record handed them over, kept
// current through the live list, and the item shown. The screen's pager attaches itself, so moving to
// another item animates it while one is attached and only stores the index otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/patient_image.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"

class PatientImageService;

struct PatientImageViewerState {
    std::optional<qint64> patientId;
    std::vector<PatientImage> images;
    int currentIndex = 0;
    bool isLoading = false;

    struct Changes {
        std::optional<int> currentIndex;
        std::optional<std::vector<PatientImage>> images;
        std::optional<bool> isLoading;
    };
    PatientImageViewerState copyWith(const Changes& changes) const;
    friend bool operator==(const PatientImageViewerState& a, const PatientImageViewerState& b);
};

class PatientImageViewerViewModel final : public StateViewModel<PatientImageViewerState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::shared_ptr<PatientImageService> images;
    };
    // Shows page `index`; animated or at once.
    using Pager = std::function<void(int index, bool animate)>;
    static constexpr int kPageMilliseconds = 250;

    PatientImageViewerViewModel(Dependencies dependencies, std::optional<qint64> patientId,
                                std::vector<PatientImage> images, int initialIndex, QObject* parent = nullptr);
    ~PatientImageViewerViewModel() override;

    void attachPager(Pager pager) { pager_ = std::move(pager); }
    void detachPager() { pager_ = {}; }

    QCoro::Task<void> loadImages();
    bool canGoNext() const;
    bool canGoPrevious() const;
    void goNext();
    void goPrevious();
    // The user moved to `index` by hand.
    void setCurrentIndex(int index);
    const PatientImage* currentImage() const;
    QCoro::Task<bool> deleteCurrentImage();
    QCoro::Task<void> renameCurrentImage(QString title);

private:
    void onImagesUpdated(const std::vector<PatientImage>& images);
    void animateTo(int index);

    Dependencies d_;
    Pager pager_;
    bool loading_ = false;
};
