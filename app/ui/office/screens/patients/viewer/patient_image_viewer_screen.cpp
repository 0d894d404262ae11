/*
 * Shows a patient's pictures and videos one page at a time, with paging, renaming and deleting.
 * Arrows and keys call the view model, which can move the pager through the attached function and
 * whose changed signal leads to render; render picks the loading, empty or viewer page and updates
 * title and arrows. The pager builds its pages through buildPage and slides between them. Work
 * that continues after a dialog checks a life token before touching the screen again.
 */
#include "app/ui/office/screens/patients/viewer/patient_image_viewer_screen.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/data/di/service_locator.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialog_text_input.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/ui/office/screens/patients/viewer/image_viewer_keyboard_navigation.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDeleteSymbol{0xE872};
constexpr Symbol kEmptySymbol{0xE3B6};
constexpr Symbol kBrokenImageSymbol{0xE3AD};
constexpr double kMaxZoom = 4.0;

// A stored picture contained in the page, zoomed 1 to 4 times with the wheel and panned by scrolling.
class ZoomableImage final : public QScrollArea {
public:
    explicit ZoomableImage(const QString& url)
    {
        setObjectName(u"ZoomableImage"_s);
        setFrameShape(QFrame::NoFrame);
        setAlignment(Qt::AlignCenter);
        // fit sizes the picture itself; a resizable widget would be forced back to the viewport's
        // size.
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
        SupabaseImage::Options options;
        options.fit = ImageFit::contain;
        options.placeholder = [] { return new CircularProgressIndicator(QColor(Qt::white), 40, 3); };
        options.errorBuilder = [](const QString&) { return new PracticeIcon(kBrokenImageSymbol, 48, QColor(Qt::gray)); };
        image_ = new SupabaseImage(url, std::move(options));
        setWidget(image_);
    }

    double zoom() const { return zoom_; }
    void setZoom(double zoom)
    {
        zoom_ = std::clamp(zoom, 1.0, kMaxZoom);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // Qt reports 120 units for one wheel notch, and each notch multiplies the zoom by 1.2.
        // From 1, seven notches give about 3.58 and the eighth, 4.30, is cut to 4; half a notch
        // from a fine wheel gives about 1.10.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            setZoom(zoom_ * std::pow(1.2, steps));
        event->accept();
    }

private:
    // A viewport of 800 by 600 at zoom 2 gives a widget of 1600 by 1200. At zoom 1 the bars are
    // off, which leaves the picture the full area; showing or hiding them resizes the viewport and
    // leads back here through resizeEvent.
    void fit()
    {
        const QSize size = viewport()->size() * zoom_;
        image_->resize(size);
        setHorizontalScrollBarPolicy(zoom_ > 1.0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(zoom_ > 1.0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }

    SupabaseImage* image_ = nullptr;
    double zoom_ = 1.0;
};

} // namespace

namespace patient_viewer {

MediaPager::MediaPager(BuildPage build, QWidget* parent) : QWidget(parent), build_(std::move(build))
{
    setObjectName(u"MediaPager"_s);
}

// A finished animation object stays until the next page change, so its state is checked as well as
// the pointer.
bool MediaPager::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void MediaPager::showPage(int index, bool animate)
{
    if (index == index_ && page_)
        return;
    // stop does not emit finished, so a slide cut short has to be cleaned up here: the animation
    // and the picture of the old page.
    if (animation_) {
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    delete leaving_;
    leaving_ = nullptr;
    // Must be worked out before index_ is overwritten; 1 brings the new page in from the right, -1
    // from the left.
    const int direction = index > index_ ? 1 : -1;
    QWidget* old = page_;
    index_ = index;
    page_ = build_ ? build_(index) : new QWidget;
    // setParent hides the widget, so show is needed afterwards.
    page_->setParent(this);
    page_->setGeometry(rect());
    page_->show();
    if (!old)
        return;
    // Without a slide the new page is already in place, and the old one can go at once.
    if (!animate || !isVisible() || width() == 0) {
        delete old;
        return;
    }
    // The old page leaves as a picture, so a video stops at once.
    auto* snapshot = new QLabel(this);
    snapshot->setPixmap(old->grab());
    snapshot->setGeometry(rect());
    snapshot->show();
    delete old;
    leaving_ = snapshot;
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(PatientImageViewerViewModel::kPageMilliseconds);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    animation_->setEasingCurve(easeOut);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    const int w = width();
    // Both pages move together, edge to edge. Going forward at width 800 and t = 0.25, the old
    // page is at -200 and the new one at 600; going back, at 200 and -600.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this, w, direction](const QVariant& value) {
        const double t = value.toDouble();
        if (leaving_)
            leaving_->move(int(-direction * w * t), 0);
        if (page_)
            page_->move(int(direction * w * (1.0 - t)), 0);
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        delete leaving_;
        leaving_ = nullptr;
        if (page_)
            page_->move(0, 0);
    });
    page_->move(direction * w, 0);
    animation_->start();
}

void MediaPager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // During a slide the animation owns the page's position; setting the geometry would make it
    // jump to the end.
    if (page_ && !isAnimating())
        page_->setGeometry(rect());
}

} // namespace patient_viewer

PatientImageViewerScreen::PatientImageViewerScreen(std::shared_ptr<PatientImageViewerViewModel> viewModel,
                                                   Services services, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), services_(std::move(services))
{
    setObjectName(u"PatientImageViewerScreen"_s);
    stack_ = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::onSecondary(), 40, 3), 0, Qt::AlignCenter);
    loading_ = loading;
    stack_->addWidget(loading_);
    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new TextEmptyList(u"Keine Bilder oder Videos vorhanden."_s, kEmptySymbol, ThemeHelpers::onSecondary()));
    emptyLayout->addStretch(1);
    empty_ = empty;
    stack_->addWidget(empty_);

    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    pager_ = new patient_viewer::MediaPager([this](int index) { return buildPage(index); });
    grid->addWidget(pager_, 0, 0);
    auto* previous = new ButtonIcon(Symbols::arrowBack, [this] { viewModel_->goPrevious(); }, QColor(Qt::white));
    auto* next = new ButtonIcon(Symbols::arrowForward, [this] { viewModel_->goNext(); }, QColor(Qt::white));
    previous->setObjectName(u"ViewerPrevious"_s);
    next->setObjectName(u"ViewerNext"_s);
    previous_ = previous;
    next_ = next;
    // 16 from the edges, over the page.
    auto* arrowColumn = new QHBoxLayout;
    arrowColumn->setContentsMargins(16, 0, 16, 0);
    arrowColumn->addWidget(previous_, 0, Qt::AlignVCenter);
    arrowColumn->addStretch(1);
    arrowColumn->addWidget(next_, 0, Qt::AlignVCenter);
    grid->addLayout(arrowColumn, 0, 0);
    grid->setContentsMargins(0, 100, 0, 80);
    keys_ = new ImageViewerKeyboardNavigation([this] { viewModel_->goPrevious(); }, [this] { viewModel_->goNext(); }, body);
    stack_->addWidget(keys_);

    DetailScreen::Options options;
    options.scrollable = false;
    options.noContentPadding = true;
    options.pageColor = QColor(Qt::black);
    options.a = BarButton{u"Löschen"_s, [this] { remove(); }, kDeleteSymbol};
    options.b = BarButton{u"Umbenennen"_s, [this] { rename(); }, Symbols::edit};
    const QString key = u"patient_images_"_s + QString::number(viewModel_->state().patientId.value_or(0));
    detail_ = new DetailScreen(key, titleText(), stack_, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_);

    viewModel_->setDialogParent(this);
    // The pager is attached and changed is connected before loading starts, so updates made while
    // loading reach the screen. The first render shows whatever state the view model was created
    // with.
    viewModel_->attachPager([this](int index, bool animate) { pager_->showPage(index, animate); });
    connect(viewModel_.get(), &ViewModelBase::changed, this, &PatientImageViewerScreen::render);
    render();
    detach(viewModel_->loadImages());
}

// The token expires first, so coroutines and dialog callbacks that resume later leave the screen
// alone. The pager is detached because its function captures this, and the shared view model can
// outlive the screen.
PatientImageViewerScreen::~PatientImageViewerScreen()
{
    alive_.expire();
    viewModel_->detachPager();
    viewModel_->dispose();
}

// Counts from 1: index 0 of 5 pictures gives "Bild 1 / 5" followed by the creation date in local
// time. With no current item a general title is used.
QString PatientImageViewerScreen::titleText() const
{
    const PatientImageViewerState& s = viewModel_->state();
    const PatientImage* current = viewModel_->currentImage();
    if (s.images.empty() || !current)
        return u"Bilder / Videos"_s;
    QString title = (current->isVideo() ? u"Video "_s : u"Bild "_s) + QString::number(s.currentIndex + 1) + u" / "_s
                    + QString::number(s.images.size());
    title += u" — "_s + DateTimeFormatting::formattedDate(current->createdAt.toLocal());
    return title;
}

QString PatientImageViewerScreen::emptyText() const
{
    return stack_->currentWidget() == empty_ ? u"Keine Bilder oder Videos vorhanden."_s : QString();
}

// An index outside the list gives a blank widget, so the pager gets a page in every case.
QWidget* PatientImageViewerScreen::buildPage(int index)
{
    const auto& images = viewModel_->state().images;
    if (index < 0 || index >= int(images.size()))
        return new QWidget;
    const PatientImage& item = images[size_t(index)];
    const QString url = item.imageUrl.value_or(QString());
    if (item.isVideo())
        return new VideoPlayerItem(url, services_.loadBytes);
    return new ZoomableImage(url);
}

// The loading page shows while the list is empty; a reload with items present keeps the viewer.
void PatientImageViewerScreen::render()
{
    const PatientImageViewerState& s = viewModel_->state();
    detail_->setTitle(titleText());
    if (s.images.empty()) {
        stack_->setCurrentWidget(s.isLoading ? loading_ : empty_);
        return;
    }
    stack_->setCurrentWidget(keys_);
    // Brings the pager into line without a slide. If the attached function has already shown this
    // index, the page is left alone.
    if (pager_->index() != s.currentIndex || !pager_->page())
        pager_->showPage(s.currentIndex, false);
    previous_->setVisible(viewModel_->canGoPrevious());
    next_->setVisible(viewModel_->canGoNext());
}

void PatientImageViewerScreen::rename()
{
    const PatientImage* current = viewModel_->currentImage();
    if (!current)
        return;
    DialogTextInput::Options options;
    options.title = current->isVideo() ? u"Video umbenennen"_s : u"Bild umbenennen"_s;
    options.initialText = current->title.value_or(QString());
    // Checks the token first, so a save that arrives after the screen is gone does nothing.
    options.onSave = [this, alive = alive_.token()](const QString& title) {
        if (alive)
            detach(viewModel_->renameCurrentImage(title));
    };
    detach(DialogTextInput::show(this, std::move(options)));
}

// removeAndMaybeClose uses the current item without checking it, so the check happens here.
void PatientImageViewerScreen::remove()
{
    if (viewModel_->currentImage())
        detach(removeAndMaybeClose());
}

QCoro::Task<void> PatientImageViewerScreen::removeAndMaybeClose()
{
    // Taken before the first wait; after each co_await the screen may be gone, and members are
    // touched only while the token holds.
    const LifeGuard::Token alive = alive_.token();
    const bool video = viewModel_->currentImage()->isVideo();
    DialogAlert::Options options;
    options.title = video ? u"Video löschen?"_s : u"Bild löschen?"_s;
    options.message = video ? u"Soll dieses Video wirklich gelöscht werden?"_s : u"Soll dieses Bild wirklich gelöscht werden?"_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // Also stops when the dialog closes without an answer, which is neither true nor false.
    if (!alive || answer != true)
        co_return;
    // Read before deleting. With two pictures this is false and the screen stays; read once the
    // list has shrunk to one, the test would be true and the screen would close too early.
    const bool last = viewModel_->state().images.size() <= 1;
    QCoro::Task<bool> deleting = viewModel_->deleteCurrentImage();
    const bool deleted = co_await deleting;
    if (!alive || !deleted || !last)
        co_return;
    if (services_.pop)
        services_.pop();
    else if (AppRouter* router = AppRouter::of(this))
        router->pop();
}

// Without route arguments the screen starts with no patient id, no pictures and index 0. Null
// entries among the initial pictures are skipped.
QWidget* createPatientImageViewerScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    std::optional<qint64> patientId;
    std::vector<PatientImage> images;
    int index = 0;
    if (const auto* args = route.argsAs<PatientImageViewerRouteArgs>()) {
        patientId = args->patientId;
        index = args->initialIndex;
        for (const auto& image : args->initialImages) {
            if (image)
                images.push_back(*image);
        }
    }
    auto viewModel = std::make_shared<PatientImageViewerViewModel>(
        PatientImageViewerViewModel::Dependencies{.toasts = locator.getShared<ToastService>(),
                                                  .images = locator.getSharedIfRegistered<PatientImageService>()},
        patientId, std::move(images), index);
    return new PatientImageViewerScreen(std::move(viewModel));
}
