/*
 * Keeps a patient's media list and the index of the item shown in one state that is replaced
 * through setState. The list changes in two ways: onImagesUpdated takes over what the service
 * streams, and renameCurrentImage patches a single title. Moves by goNext and goPrevious end in
 * animateTo, which tells an attached pager and then stores the index. Loading, deleting and
 * renaming are coroutines that take a life token before they wait and check it before they touch a
 * member again.
 */
#include "app/ui/office/screens/patients/viewer/patient_image_viewer_view_model.h"

#include <algorithm>

#include "app/data/services/media/patient_image_service.h"

using namespace Qt::StringLiterals;

namespace {

// The empty list needs its own case, since std::clamp with an upper bound of -1 below 0 is
// undefined. With 3 items, 7 becomes 2 and -1 becomes 0.
int clampedIndex(int index, std::size_t count)
{
    return count == 0 ? 0 : std::clamp(index, 0, int(count) - 1);
}

} // namespace

// A change left unset keeps the old value, while a set but empty list does replace the old one.
// The patient has no entry in Changes, so a copy stays with the same patient.
PatientImageViewerState PatientImageViewerState::copyWith(const Changes& changes) const
{
    PatientImageViewerState next = *this;
    if (changes.currentIndex)
        next.currentIndex = *changes.currentIndex;
    if (changes.images)
        next.images = *changes.images;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    return next;
}

// Sizes are compared before the loop, so b.images[i] is in range for every i. Order counts, and
// items differ by these six fields alone.
bool operator==(const PatientImageViewerState& a, const PatientImageViewerState& b)
{
    if (a.patientId != b.patientId || a.currentIndex != b.currentIndex || a.isLoading != b.isLoading
        || a.images.size() != b.images.size())
        return false;
    for (std::size_t i = 0; i < a.images.size(); ++i) {
        const PatientImage& x = a.images[i];
        const PatientImage& y = b.images[i];
        if (x.id != y.id || x.title != y.title || x.imageUrl != y.imageUrl || x.imagePath != y.imagePath
            || x.mediaType != y.mediaType || x.createdAt != y.createdAt)
            return false;
    }
    return true;
}

PatientImageViewerViewModel::PatientImageViewerViewModel(Dependencies dependencies, std::optional<qint64> patientId,
                                                         std::vector<PatientImage> images, int initialIndex,
                                                         QObject* parent)
    : StateViewModel<PatientImageViewerState>(
          [&] {
              // Built before the base class starts, and the index is clamped while the list still
              // has its size: the next line moves the list away.
              PatientImageViewerState initial;
              initial.patientId = patientId;
              initial.currentIndex = clampedIndex(initialIndex, images.size());
              initial.images = std::move(images);
              return initial;
          }(),
          dependencies.toasts, parent),
      d_(std::move(dependencies))
{
    // Reads d_ because the dependencies parameter has been moved from by now; patientId was only
    // copied and still holds its value.
    if (d_.images && patientId) {
        listenTo(d_.images->observeImagesForPatient(*patientId),
                 [this](const std::vector<PatientImage>& images) { onImagesUpdated(images); });
    }
}

PatientImageViewerViewModel::~PatientImageViewerViewModel() = default;

// The loaded list is not taken from the awaited result but arrives through onImagesUpdated. A
// failed load is swallowed, so the items already shown stay.
QCoro::Task<void> PatientImageViewerViewModel::loadImages()
{
    // loading_ turns away a second call while the first still waits.
    if (loading_ || !d_.images || !state().patientId)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    loading_ = true;
    setState(state().copyWith({.isLoading = true}));
    try {
        QCoro::Task<std::vector<PatientImage>> refreshing = d_.images->loadImagesForPatient(*state().patientId);
        co_await refreshing;
    } catch (...) {
    }
    if (!alive)
        co_return;
    loading_ = false;
    setState(state().copyWith({.isLoading = false}));
}

// Keeps the position rather than the item: when the last of 5 items (index 4) goes away, index 3
// is shown. The state is set before the pager is called, so a page built in that call finds the
// new list.
void PatientImageViewerViewModel::onImagesUpdated(const std::vector<PatientImage>& images)
{
    const int index = clampedIndex(state().currentIndex, images.size());
    setState(state().copyWith({.currentIndex = index, .images = images}));
    if (pager_)
        pager_(index, false);
}

bool PatientImageViewerViewModel::canGoNext() const
{
    // The size becomes an int before 1 is taken off; an empty list gives -1 and the test fails,
    // where unsigned arithmetic would wrap around.
    return state().currentIndex < int(state().images.size()) - 1;
}

bool PatientImageViewerViewModel::canGoPrevious() const
{
    return state().currentIndex > 0;
}

void PatientImageViewerViewModel::goNext()
{
    if (canGoNext())
        animateTo(clampedIndex(state().currentIndex + 1, state().images.size()));
}

void PatientImageViewerViewModel::goPrevious()
{
    if (canGoPrevious())
        animateTo(clampedIndex(state().currentIndex - 1, state().images.size()));
}

void PatientImageViewerViewModel::animateTo(int index)
{
    if (index == state().currentIndex)
        return;
    if (pager_)
        pager_(index, true);
    setState(state().copyWith({.currentIndex = index}));
}

void PatientImageViewerViewModel::setCurrentIndex(int index)
{
    if (index != state().currentIndex)
        setState(state().copyWith({.currentIndex = index}));
}

// The pointer leads into the state's list and holds only until that list is replaced; null when
// the index has no item.
const PatientImage* PatientImageViewerViewModel::currentImage() const
{
    const auto& images = state().images;
    const int index = state().currentIndex;
    return index >= 0 && index < int(images.size()) ? &images[size_t(index)] : nullptr;
}

QCoro::Task<bool> PatientImageViewerViewModel::deleteCurrentImage()
{
    const PatientImage* current = currentImage();
    if (!current || !d_.images)
        co_return false;
    // Copied because a live update may replace the list behind the pointer while the service
    // works.
    const PatientImage image = *current;
    const LifeGuard::Token alive = lifeToken();
    // An exception leaves this false, so it ends in the same error message as a refused deletion.
    // The state's list is not edited here.
    bool deleted = false;
    try {
        QCoro::Task<bool> deleting = d_.images->deleteImage(image);
        deleted = co_await deleting;
    } catch (...) {
    }
    if (!alive)
        co_return deleted;
    if (deleted)
        toastService().logInfo(dialogParent(), image.isVideo() ? u"Video gelöscht."_s : u"Bild gelöscht."_s);
    else
        toastService().logError(dialogParent(), u"Löschen fehlgeschlagen."_s);
    co_return deleted;
}

QCoro::Task<void> PatientImageViewerViewModel::renameCurrentImage(QString title)
{
    const PatientImage* current = currentImage();
    if (!current || !d_.images)
        co_return;
    const PatientImage image = *current;
    const qint64 imageId = image.id.value_or(0);
    const QString trimmed = title.trimmed();
    const LifeGuard::Token alive = lifeToken();
    bool saved = false;
    try {
        QCoro::Task<bool> saving = d_.images->updateTitle(image, trimmed);
        saved = co_await saving;
    } catch (...) {
    }
    if (!alive)
        co_return;
    if (!saved) {
        toastService().logError(dialogParent(), u"Titel konnte nicht gespeichert werden."_s);
        co_return;
    }
    // Taken afresh after the wait and searched by id, since the live list may have changed order
    // or length meanwhile.
    std::vector<PatientImage> images = state().images;
    for (PatientImage& item : images) {
        if (item.id.value_or(0) == imageId) {
            // A title of blanks only trims to nothing and is kept as no title; "  Knie " becomes
            // "Knie".
            item.title = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
            break;
        }
    }
    setState(state().copyWith({.images = std::move(images)}));
    toastService().logInfo(dialogParent(), u"Titel gespeichert."_s);
}
