#pragma once

// The full-page editor of the practice's master data: nineteen text controllers filled once from the given
// practice row, the address lookup (a postal code with localities fills the city at once), the two picture
// uploads and the save. The checks and the column map are the in-place form's (office_master_data); this
// editor leaves the slot length alone.
//
// Decided: IBAN and BIC are stored as typed (trimmed), without a check of their own.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/services/patients/address_suggestion.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/shared/main/state_view_model.h"

class AddressService;
class OfficeService;
class TextController;
class UniversalEntityService;

struct OfficeDetailState {
    std::optional<Office> office;
    std::vector<Street> streetSuggestions;
    std::vector<Locality> localitySuggestions;
    // Never set by this editor; the page asks itself.
    bool editWarning = false;
    // Bumped with every change: the rows themselves need no equality.
    qint64 revision = 0;

    bool operator==(const OfficeDetailState& other) const { return revision == other.revision; }
};

class OfficeDetailViewModel final : public StateViewModel<OfficeDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        // Street and locality suggestions; none, none offered.
        std::shared_ptr<AddressService> address;
        std::shared_ptr<ToastService> toasts;
    };

    // The field focused first: the VAT id for "invoiceVatId", else the name.
    static OfficeField initialFocusFor(const std::optional<QString>& focusField);

    OfficeDetailViewModel(Dependencies dependencies, std::optional<Office> office, std::optional<QString> focusField,
                          QObject* parent = nullptr);
    ~OfficeDetailViewModel() override;

    const std::shared_ptr<TextController>& controller(OfficeField field) const;
    OfficeField initialFocus() const { return initialFocus_; }

    // A field differs (blanks around the text aside) from the stored practice; false without one.
    bool hasUnsavedChanges() const;
    // True once written; every failure has shown its toast.
    QCoro::Task<bool> saveOffice();
    void selectStreet(const Street& street);
    void selectLocality(const Locality& locality);
    QCoro::Task<void> pickAndUploadImage();
    QCoro::Task<void> pickAndUploadInvoiceLogo();
    // Ends the controller listeners and the subscriptions.
    void dispose();

signals:
    // The page moves the keyboard focus there after the current event.
    void focusRequested(OfficeField field);

private:
    void initializeFromOffice(const Office& office);
    void listenForAddressSuggestions();
    QCoro::Task<void> uploadPicture(office_master_data::Picture picture);
    QCoro::Task<void> refreshOfficeFromDb();

    Dependencies d_;
    OfficeField initialFocus_;
    std::array<std::shared_ptr<TextController>, kOfficeFieldCount> controllers_;
    // The row the fields were last filled from: the save sends what the user changed against it.
    std::optional<Office> filledFrom_;
    QList<QMetaObject::Connection> controllerListeners_;
};
