#pragma once

// A patient's photos and videos, one at a time, in the detail-page frame: the title names the kind, the
// place and the date; arrows and the keyboard page (animated over 250 ms), images zoom up to four times,
// videos play with their controls. "Umbenennen" and "Löschen" act on the item shown; deleting the only
// item closes the viewer.

#include <functional>
#include <memory>

#include <QWidget>

#include "app/ui/office/screens/patients/viewer/patient_image_viewer_view_model.h"
#include "app/ui/office/screens/patients/viewer/video/video_player_item.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class QStackedWidget;
class QVariantAnimation;
class ServiceLocator;
struct PageRouteInfo;

namespace patient_viewer {

// Pages over the items: only the page shown exists, the one left behind slides out as a picture.
class MediaPager final : public QWidget {
    Q_OBJECT
public:
    using BuildPage = std::function<QWidget*(int index)>;

    explicit MediaPager(BuildPage build, QWidget* parent = nullptr);

    void showPage(int index, bool animate);
    int index() const { return index_; }
    QWidget* page() const { return page_; }
    bool isAnimating() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BuildPage build_;
    int index_ = -1;
    QWidget* page_ = nullptr;
    QWidget* leaving_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace patient_viewer

class PatientImageViewerScreen final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Closes the viewer; pops the route of the screen's page when none.
        std::function<void()> pop;
        // The stored objects' bytes for videos; the process's store when none.
        VideoPlayerItem::LoadBytes loadBytes;
    };

    PatientImageViewerScreen(std::shared_ptr<PatientImageViewerViewModel> viewModel, Services services = {},
                             QWidget* parent = nullptr);
    ~PatientImageViewerScreen() override;

    PatientImageViewerViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* detail() const { return detail_; }
    QString titleText() const;
    // "" while items show.
    QString emptyText() const;
    patient_viewer::MediaPager* pager() const { return pager_; }
    QWidget* keyboard() const { return keys_; }

    void rename();
    void remove();

private:
    void render();
    QWidget* buildPage(int index);
    QCoro::Task<void> removeAndMaybeClose();

    std::shared_ptr<PatientImageViewerViewModel> viewModel_;
    Services services_;
    DetailScreen* detail_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* keys_ = nullptr;
    QWidget* previous_ = nullptr;
    QWidget* next_ = nullptr;
    patient_viewer::MediaPager* pager_ = nullptr;
    LifeGuard alive_;
};

QWidget* createPatientImageViewerScreen(ServiceLocator& locator, const PageRouteInfo& route);
