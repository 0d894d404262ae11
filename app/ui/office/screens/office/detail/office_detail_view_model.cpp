/*
 * Keeps the form's texts in controllers, and the practice row and street suggestions in the state;
 * checks, column mapping and picture uploads are left to office_master_data. Address input is fed
 * to the address service, whose results come back through two subscriptions: streets as
 * suggestions, a locality straight into the fields. Saving works from filledFrom_, the row the
 * fields were filled from, while the row in the state can be replaced after a picture upload.
 * Waiting work takes a life token, because the view model may be gone when it resumes.
 */
#include "app/ui/office/screens/office/detail/office_detail_view_model.h"

#include <QTimer>

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

OfficeField OfficeDetailViewModel::initialFocusFor(const std::optional<QString>& focusField)
{
    return focusField == u"invoiceVatId"_s ? OfficeField::invoiceVatId : OfficeField::name;
}

// The base class is initialised before d_, so the toast service is read from dependencies before
// they are moved away. The office is copied into the state because the body still fills the fields
// from it.
OfficeDetailViewModel::OfficeDetailViewModel(Dependencies dependencies, std::optional<Office> office,
                                             std::optional<QString> focusField, QObject* parent)
    : StateViewModel<OfficeDetailState>(OfficeDetailState{.office = office}, dependencies.toasts, parent),
      d_(std::move(dependencies)), initialFocus_(initialFocusFor(focusField))
{
    for (auto& controller : controllers_)
        controller = std::make_shared<TextController>();
    // Filled before the lookup listeners are connected, so loading a stored address does not fire
    // them.
    if (office)
        initializeFromOffice(*office);
    listenForAddressSuggestions();
    if (d_.address)
        controllerListeners_ = office_master_data::feedAddressLookup(controllers_, d_.address.get(), this);
    // After the first frame: the page is built and shown by then.
    QTimer::singleShot(0, this, [this] {
        if (!isDisposed())
            emit focusRequested(initialFocus_);
    });
}

OfficeDetailViewModel::~OfficeDetailViewModel() = default;

void OfficeDetailViewModel::dispose()
{
    // The controllers are handed out as shared pointers and can live on after the disposal, so
    // their connections to this object are cut by hand.
    for (const QMetaObject::Connection& listener : controllerListeners_)
        disconnect(listener);
    controllerListeners_.clear();
    ViewModelBase::dispose();
}

const std::shared_ptr<TextController>& OfficeDetailViewModel::controller(OfficeField field) const
{
    // The enum value is the array index, unchecked: the fields have to run from 0 to
    // kOfficeFieldCount - 1.
    return controllers_[static_cast<int>(field)];
}

void OfficeDetailViewModel::initializeFromOffice(const Office& office)
{
    office_master_data::fill(controllers_, office);
    filledFrom_ = office;
}

void OfficeDetailViewModel::listenForAddressSuggestions()
{
    if (!d_.address)
        return;
    listenTo(d_.address->streetResults(), [this](const std::vector<Street>& streets) {
        std::vector<Street> unique = uniqueStreetNames(streets);
        // The state's operator== compares the revision alone, so new suggestions without the bump
        // would count as no change.
        update([&](OfficeDetailState& s) {
            s.streetSuggestions = std::move(unique);
            ++s.revision;
        });
    });
    // The localities are never offered for choice: the first one is taken at once.
    listenTo(d_.address->localityResults(), [this](const std::vector<Locality>& localities) {
        if (!localities.empty()) {
            selectLocality(localities.front());
            return;
        }
        update([](OfficeDetailState& s) {
            s.localitySuggestions.clear();
            ++s.revision;
        });
    });
}

bool OfficeDetailViewModel::hasUnsavedChanges() const
{
    const std::optional<Office>& office = state().office;
    if (!office)
        return false;
    return office_master_data::differs(controllers_, *office);
}

QCoro::Task<bool> OfficeDetailViewModel::saveOffice()
{
    // This editor leaves the slot length alone.
    QCoro::Task<bool> saving =
        office_master_data::save(office_master_data::textsOf(controllers_), filledFrom_ ? filledFrom_ : state().office,
                                 std::nullopt, d_.entities,
                                 {.toasts = &toastService(), .parent = dialogParent(), .alive = lifeToken()});
    co_return co_await saving;
}

void OfficeDetailViewModel::selectStreet(const Street& chosen)
{
    // A copy: the suggestion may stand in the list cleared below.
    const Street street = chosen;
    update([](OfficeDetailState& s) {
        s.streetSuggestions.clear();
        ++s.revision;
    });
    controller(OfficeField::street)->setText(street.name);
    emit focusRequested(OfficeField::houseNumber);
}

void OfficeDetailViewModel::selectLocality(const Locality& chosen)
{
    const Locality locality = chosen;
    update([](OfficeDetailState& s) {
        s.localitySuggestions.clear();
        ++s.revision;
    });
    office_master_data::fillLocality(controllers_, d_.address.get(), locality);
    // Reached by a lookup result too, without a click: once a postal code has found its place, the
    // focus moves on to the street.
    emit focusRequested(OfficeField::street);
}

QCoro::Task<void> OfficeDetailViewModel::pickAndUploadImage()
{
    return uploadPicture(office_master_data::Picture::image);
}

QCoro::Task<void> OfficeDetailViewModel::pickAndUploadInvoiceLogo()
{
    return uploadPicture(office_master_data::Picture::invoiceLogo);
}

QCoro::Task<void> OfficeDetailViewModel::uploadPicture(office_master_data::Picture picture)
{
    if (!state().office)
        co_return;
    // The stored row is read again first: the page shows the new picture with the toast.
    QCoro::Task<void> uploading = office_master_data::uploadPicture(
        d_.office, picture, {.toasts = &toastService(), .parent = dialogParent(), .alive = lifeToken()},
        [this] { return refreshOfficeFromDb(); });
    co_await uploading;
}

QCoro::Task<void> OfficeDetailViewModel::refreshOfficeFromDb()
{
    const auto alive = lifeToken();
    std::optional<Office> office;
    try {
        QCoro::Task<std::optional<Office>> reading = d_.office->getOffice();
        office = co_await reading;
    } catch (...) {
        // A failed read is only logged; office stays empty, and the check below then keeps the row
        // shown so far.
        devLog(u"⚠️ Praxis nicht neu gelesen: "_s + describeError(std::current_exception()));
    }
    if (!alive || !office)
        co_return;
    // The text fields are not touched.
    update([&](OfficeDetailState& s) {
        // hasUnsavedChanges() compares the texts with this new row from here on, while
        // saveOffice() still starts from filledFrom_.
        s.office = std::move(office);
        ++s.revision;
    });
}
