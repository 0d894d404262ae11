/*
 * Keeps the practice page's state in step with the data streams and writes the user's changes
 * back. The constructor subscribes to the streams, and each delivery replaces its part of
 * OfficeState and counts revision up. The master-data form lives in text controllers: they are
 * filled from the practice row, left alone while editMode is on, and compared with the row they
 * were filled from when saving. Settings go through writeSetting(), which mostly means showing the
 * new value first and restoring the old row on failure. Coroutines take a life token before their
 * first await and test it before touching members again.
 */
#include "app/ui/office/screens/office/office_view_model.h"

#include <algorithm>

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include "app/data/services/office/german_federal_state.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/data/services/office/office_service.h"
#include "app/ui/shared/views/dialogs/merging_save.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/utils/date_time_formatting.h"
#include "app/utils/email_address.h"
#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Indexed from 0 for Monday, the same numbering nextOccurrenceOfWeekday() expects. Lookups use
// value(), so an index outside 0 to 6 gives an empty name.
const QStringList kToastWeekdays{u"Montag"_s,  u"Dienstag"_s, u"Mittwoch"_s, u"Donnerstag"_s,
                            u"Freitag"_s, u"Samstag"_s,  u"Sonntag"_s};

// Drives filling and comparing the form. A new field has to be added here as well as in
// fieldText(): with too few entries the rest of the array would silently become the enumerator
// with value 0. The order in this list has no effect on the controllers, which are indexed by the
// enum value.
const std::array<OfficeField, kOfficeFieldCount> kAllFields{
    OfficeField::name,           OfficeField::zip,
    OfficeField::city,           OfficeField::street,
    OfficeField::houseNumber,    OfficeField::phoneNumber,
    OfficeField::email,          OfficeField::website,
    OfficeField::googleMapsUrl,  OfficeField::fax,
    OfficeField::invoiceOwnerName, OfficeField::invoiceTaxNumber,
    OfficeField::invoiceNumberNext, OfficeField::invoiceVatId,
    OfficeField::invoiceBankName, OfficeField::invoiceIban,
    OfficeField::invoiceBic,     OfficeField::ik,
    OfficeField::brandColor,
};

QString textOf(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// Blank text becomes a null column, so clearing the field in the form removes the stored value
// instead of leaving an empty string.
Row textOrNull(const QString& trimmed)
{
    return trimmed.isEmpty() ? Row(nullptr) : Row(trimmed.toStdString());
}

QString yesNo(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

template<class T>
QString countOf(const std::vector<T>& list)
{
    return QString::number(list.size());
}

} // namespace

// Lists are reduced to their sizes and the practice row to id and name, so the text stays one
// short line however much is loaded. Missing values are written as null.
QString OfficeState::toString() const
{
    const QString slot = slotLength ? QString::number(*slotLength) : u"null"_s;
    const QString officeText =
        office ? u"Office(id: "_s + (office->id ? QString::number(*office->id) : u"null"_s) + u", name: "_s
                     + office->name.value_or(u"null"_s) + u")"_s
               : u"null"_s;
    QStringList rights;
    for (const OfficePermission permission : permissions.granted())
        rights << key(permission);
    return u"OfficeState(slotLength: "_s + slot + u", office: "_s + officeText + u", editMode: "_s + yesNo(editMode)
           + u", treatments: "_s + countOf(treatments) + u", serviceBlocks: "_s + countOf(serviceBlocks)
           + u", serviceBlockItems: "_s + countOf(serviceBlockItems) + u", therapists: "_s + countOf(therapists)
           + u", documents: "_s + countOf(documents) + u", anamnesisForms: "_s + countOf(anamnesisForms)
           + u", streetSuggestions: "_s + countOf(streetSuggestions) + u", localitySuggestions: "_s
           + countOf(localitySuggestions) + u", editWarning: "_s + yesNo(editWarning) + u", meetings: "_s
           + countOf(meetings) + u", permissions: ["_s + rights.join(u", "_s) + u"], effectiveRole: "_s
           + dbValue(effectiveRole) + u")"_s;
}

QDebug operator<<(QDebug debug, const OfficeState& state)
{
    // Restores the stream's quoting and spacing on return; without it noquote() would also affect
    // whatever the caller prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << state.toString();
    return debug;
}

namespace office_master_data {

// Gives the text a form field shows for the row. A null column and an empty one both give an empty
// string, so differs(), which builds on this, doesn't see a change between the two.
QString fieldText(const Office& office, OfficeField field)
{
    switch (field) {
    case OfficeField::name:
        return textOf(office.name);
    case OfficeField::zip:
        return textOf(office.zip);
    case OfficeField::city:
        return textOf(office.city);
    case OfficeField::street:
        return textOf(office.street);
    case OfficeField::houseNumber:
        return textOf(office.houseNumber);
    case OfficeField::phoneNumber:
        return textOf(office.phoneNumber);
    case OfficeField::email:
        return textOf(office.email);
    case OfficeField::website:
        return textOf(office.website);
    case OfficeField::googleMapsUrl:
        return textOf(office.googleMapsUrl);
    case OfficeField::fax:
        return textOf(office.fax);
    case OfficeField::invoiceOwnerName:
        return textOf(office.invoiceOwnerName);
    case OfficeField::invoiceTaxNumber:
        return textOf(office.invoiceTaxNumber);
    case OfficeField::invoiceNumberNext:
        // A row without a counter shows 1. saveMapOf() uses the same default, so a 1 the user left
        // alone is not written.
        return QString::number(office.invoiceNumberNext.value_or(1));
    case OfficeField::invoiceVatId:
        return textOf(office.invoiceVatId);
    case OfficeField::invoiceBankName:
        return textOf(office.invoiceBankName);
    case OfficeField::invoiceIban:
        return textOf(office.invoiceIban);
    case OfficeField::invoiceBic:
        return textOf(office.invoiceBic);
    case OfficeField::ik:
        return textOf(office.ik);
    case OfficeField::brandColor:
        return textOf(office.brandColor);
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new enumerator is not handled.
    return {};
}

const std::array<OfficeField, kOfficeFieldCount>& allFields()
{
    return kAllFields;
}

namespace {

// The form's names of the columns a conflict can name.
QString officeColumnLabel(const QString& column)
{
    // Keys are column names as they stand in the save map. Columns that have no entry, such as
    // federal_state and invoice_number_next, give a null string.
    static const QHash<QString, QString> labels{
        {u"name"_s, u"Praxisname"_s},
        {u"street"_s, u"Straße"_s},
        {u"house_number"_s, u"Hausnummer"_s},
        {u"zip"_s, u"Postleitzahl"_s},
        {u"city"_s, u"Stadt"_s},
        {u"phone_number"_s, u"Telefonnummer"_s},
        {u"email"_s, u"E-Mail"_s},
        {u"website"_s, u"Webseite"_s},
        {u"google_maps_url"_s, u"Google-Maps-Link"_s},
        {u"fax"_s, u"Fax"_s},
        {u"appointment_slot_length"_s, u"Terminraster"_s},
        {u"invoice_owner_name"_s, u"Inhaber"_s},
        {u"invoice_tax_number"_s, u"Steuernummer"_s},
        {u"invoice_vat_id"_s, u"USt-IdNr."_s},
        {u"invoice_bank_name"_s, u"Bank"_s},
        {u"invoice_iban"_s, u"IBAN"_s},
        {u"invoice_bic"_s, u"BIC"_s},
        {u"ik"_s, u"Institutionskennzeichen (IK)"_s},
        {u"brand_color"_s, u"Markenfarbe"_s},
    };
    return labels.value(column);
}

// Checks the form and turns it into column values. The checks run in order and the first failure
// returns with its message and no fields. slotLength has two levels: an empty outer optional
// leaves the column out, an empty inner one writes null, and a value such as 20 writes 20.
SaveMap saveMapOf(const std::array<QString, kOfficeFieldCount>& texts, const std::optional<Office>& stored,
                  const std::optional<std::optional<qint64>>& slotLength)
{
    // Text is trimmed on access, so the checks and the stored values see the same string and a
    // field of spaces counts as empty.
    const auto text = [&](OfficeField field) { return texts[static_cast<int>(field)].trimmed(); };
    SaveMap result;
    if (text(OfficeField::name).isEmpty())
        return {.error = u"Bitte gib einen Praxisnamen ein."_s};
    const QString brand = text(OfficeField::brandColor);
    // The colour is optional, so the format is checked only when something was typed. The e-mail
    // address and the IK follow the same pattern.
    if (!brand.isEmpty() && !parseHexColor(brand))
        return {.error = u"Bitte einen gültigen HEX-Code wie #088177 eingeben."_s};
    const QString email = text(OfficeField::email);
    if (!email.isEmpty() && !isValidEmailAddress(email))
        return {.error = u"Bitte eine gültige E-Mail-Adresse eingeben."_s};
    // save() relies on this check: after a result without an error it dereferences stored and its
    // id without testing them again.
    if (!stored || !stored->id)
        return {.error = u"Praxis konnte nicht gespeichert werden (keine Praxis geladen)."_s};
    const QString ik = text(OfficeField::ik);
    // Anchored at both ends, so exactly nine digits pass: 123456789 is accepted, while 12345678
    // and 12345 6789 are refused. Static, so the pattern is built once.
    static const QRegularExpression nineDigits(u"^\\d{9}$"_s);
    if (!ik.isEmpty() && !nineDigits.match(ik).hasMatch())
        return {.error = u"Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."_s};

    Row& f = result.fields;
    // Writes the trimmed text as it is, so a cleared field is stored as an empty string. Columns
    // that should become null instead go through textOrNull().
    const auto put = [&](const char* key, OfficeField field) { f[key] = text(field).toStdString(); };
    put("name", OfficeField::name);
    put("street", OfficeField::street);
    put("house_number", OfficeField::houseNumber);
    put("zip", OfficeField::zip);
    // The federal state has no field of its own; it follows from the postal code in this same
    // save. A code without a match writes null, so a state from an earlier postal code does not
    // linger.
    const std::optional<QString> state = federalStateCodeForPostalCode(text(OfficeField::zip));
    f["federal_state"] = state ? Row(state->toStdString()) : Row(nullptr);
    put("city", OfficeField::city);
    put("phone_number", OfficeField::phoneNumber);
    put("email", OfficeField::email);
    put("website", OfficeField::website);
    f["google_maps_url"] = textOrNull(text(OfficeField::googleMapsUrl));
    f["fax"] = textOrNull(text(OfficeField::fax));
    // Reached with the outer optional set; the second dereference picks the number, or null when
    // no slot length is chosen.
    if (slotLength)
        f["appointment_slot_length"] = *slotLength ? Row(**slotLength) : Row(nullptr);
    put("invoice_owner_name", OfficeField::invoiceOwnerName);
    put("invoice_tax_number", OfficeField::invoiceTaxNumber);
    // The counter is written only when the text is a whole number, at least 1, and different from
    // the stored one. With 41 stored, 42 goes into the map, while 41, 0 or abc leave the column
    // out and the stored counter stays.
    bool counterOk = false;
    const qint64 counter = text(OfficeField::invoiceNumberNext).toLongLong(&counterOk);
    if (counterOk && counter >= 1 && counter != stored->invoiceNumberNext.value_or(1))
        f["invoice_number_next"] = counter;
    f["invoice_vat_id"] = textOrNull(text(OfficeField::invoiceVatId));
    put("invoice_bank_name", OfficeField::invoiceBankName);
    put("invoice_iban", OfficeField::invoiceIban);
    put("invoice_bic", OfficeField::invoiceBic);
    f["ik"] = textOrNull(ik);
    f["brand_color"] = textOrNull(brand);
    return result;
}

} // namespace

// With this overload the slot length is part of the save: nullopt is wrapped as an inner empty
// value and therefore writes null.
SaveMap buildSaveMap(const std::array<QString, kOfficeFieldCount>& texts, const std::optional<Office>& stored,
                     std::optional<qint64> slotLength)
{
    return saveMapOf(texts, stored, std::optional<std::optional<qint64>>(slotLength));
}

// Without a slot length argument the column is left out, so the stored value stays as it is.
SaveMap buildSaveMap(const std::array<QString, kOfficeFieldCount>& texts, const std::optional<Office>& stored)
{
    return saveMapOf(texts, stored, std::nullopt);
}

// Joins street with number and postal code with city, then the two halves. For example Hauptstr.,
// 5, 10115 and Berlin give "Hauptstr. 5, 10115 Berlin"; without street and number the result is
// "10115 Berlin".
QString oneLineAddress(const Office& office)
{
    const auto join = [](QStringList parts, const QString& separator) {
        // Blank parts go before joining, so no stray separator appears. The outer call needs this
        // too, because an inner join of two blanks gives an empty string.
        parts.removeIf([](const QString& part) { return part.trimmed().isEmpty(); });
        for (QString& part : parts)
            part = part.trimmed();
        return parts.join(separator);
    };
    return join({join({textOf(office.street), textOf(office.houseNumber)}, u" "_s),
                 join({textOf(office.zip), textOf(office.city)}, u" "_s)},
                u", "_s);
}

void fill(const FormControllers& controllers, const Office& office)
{
    for (const OfficeField field : kAllFields)
        controllers[static_cast<int>(field)]->setText(fieldText(office, field));
}

// Compares what the fields show with what the row would show, trimmed on both sides, so an added
// space at the end is not a change and raises no discard question.
bool differs(const FormControllers& controllers, const Office& office)
{
    return std::any_of(kAllFields.begin(), kAllFields.end(), [&](OfficeField field) {
        return fieldText(office, field).trimmed() != controllers[static_cast<int>(field)]->text().trimmed();
    });
}

// Takes a snapshot of the fields, so typing while a save is waiting does not alter what is being
// saved.
std::array<QString, kOfficeFieldCount> textsOf(const FormControllers& controllers)
{
    std::array<QString, kOfficeFieldCount> texts;
    for (int i = 0; i < kOfficeFieldCount; ++i)
        texts[i] = controllers[i]->text();
    return texts;
}

// Passes typing in the postal code and street fields to the lookup. The address service is
// captured as a plain pointer, so it has to outlive the connections; they end with context or when
// the caller disconnects the returned handles.
QList<QMetaObject::Connection> feedAddressLookup(const FormControllers& controllers, AddressService* address,
                                                 QObject* context)
{
    QList<QMetaObject::Connection> listeners;
    listeners << QObject::connect(controllers[static_cast<int>(OfficeField::zip)].get(), &TextController::textChanged,
                                  context, [address](const QString& text) { address->postalCodeQuery().add(text); });
    listeners << QObject::connect(controllers[static_cast<int>(OfficeField::street)].get(), &TextController::textChanged,
                                  context, [address](const QString& text) { address->streetQuery().add(text); });
    return listeners;
}

// Works without an address service too; then just the two fields are filled.
void fillLocality(const FormControllers& controllers, AddressService* address, const Locality& locality)
{
    if (address)
        address->setSelectedLocalityObject(locality);
    controllers[static_cast<int>(OfficeField::zip)]->setText(locality.postalCode);
    controllers[static_cast<int>(OfficeField::city)]->setText(locality.name);
}

// Validates, writes the difference and reports the outcome in a toast. The texts and the row are
// passed by value because the coroutine needs them across the await, when the caller's copies may
// have changed. True is returned only after the row was stored.
QCoro::Task<bool> save(std::array<QString, kOfficeFieldCount> texts, std::optional<Office> stored,
                       std::optional<std::optional<qint64>> slotLength,
                       std::shared_ptr<UniversalEntityService> entities, Report report)
{
    SaveMap map = saveMapOf(texts, stored, slotLength);
    // Refused input ends here with its message, before anything is written.
    if (map.error) {
        report.toasts->logError(report.parent, *map.error);
        co_return false;
    }
    // Only the fields that differ from the row the form was filled from; what another device changed in
    // other fields meanwhile stays.
    Row loaded = entities->plainRowOf(*stored);
    Row changes = edit_merge::changedColumns(loaded, map.fields);
    QCoro::Task<SaveResult<Office>> writing = saveMergingChanges<Office>(
        entities, report.parent, report.resolveConflict, *stored->id, std::move(loaded), std::move(changes),
        MergingSaveTexts{.subject = u"Diese Praxis"_s, .name = stored->name.value_or(QString()), .label = officeColumnLabel});
    const SaveResult<Office> result = co_await writing;
    // The toast service and parent widget in the report are plain pointers, so the life token is
    // tested before they are used again after the wait.
    if (!report.alive)
        co_return false;
    // A conflict the user did not resolve gets an informational message and returns false, so the
    // calling form can stay open with its texts.
    if (result.kind == SaveResult<Office>::Kind::conflict) {
        report.toasts->logInfo(report.parent, u"Nicht gespeichert: Die Praxis wurde auf einem anderen Gerät geändert."_s);
        co_return false;
    }
    if (!result.isStored()) {
        report.toasts->logError(report.parent, u"Fehler beim Speichern der Praxis."_s);
        co_return false;
    }
    report.toasts->logInfo(report.parent, u"Praxis erfolgreich gespeichert."_s);
    co_return true;
}

// Picks and uploads the picture, runs afterStored if one was given, and confirms last. An
// exception from the upload is caught and logged here; one from afterStored goes on to the caller.
QCoro::Task<void> uploadPicture(std::shared_ptr<OfficeService> office, Picture picture, Report report,
                                std::function<QCoro::Task<void>()> afterStored)
{
    const bool logo = picture == Picture::invoiceLogo;
    // Three outcomes share this variable: nullopt for nothing picked, true for stored, false for
    // failed. It starts as false, not empty, so an exception in the upload leads to the error
    // message and is not mistaken for a cancelled dialog.
    std::optional<bool> stored = false;
    try {
        QCoro::Task<std::optional<bool>> uploading = logo ? office->pickAndUploadInvoiceLogo() : office->pickAndUploadImage();
        stored = co_await uploading;
    } catch (...) {
        devLog(u"❌ "_s + (logo ? u"pickAndUploadInvoiceLogo"_s : u"pickAndUploadImage"_s) + u" failed: "_s
               + describeError(std::current_exception()));
    }
    // Nothing picked: the user changed their mind, which needs no word.
    if (!report.alive || !stored)
        co_return;
    if (!*stored) {
        report.toasts->logError(report.parent, logo ? u"Logo konnte nicht hochgeladen werden."_s
                                                    : u"Bild konnte nicht hochgeladen werden."_s);
        co_return;
    }
    // Runs before the success message, so the message appears only when the follow-up work has
    // finished too.
    if (afterStored) {
        QCoro::Task<void> following = afterStored();
        co_await following;
        if (!report.alive)
            co_return;
    }
    report.toasts->logInfo(report.parent, logo ? u"Logo hochgeladen."_s : u"Bild hochgeladen."_s);
}

} // namespace office_master_data

// Makes a title from the file name: "Bericht.PDF" becomes "Bericht", because the ending is matched
// without regard to case. A name that is empty after that, such as ".pdf", gives "Dokument".
QString generalDocumentTitle(const QString& fileName)
{
    QString title = fileName;
    if (title.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        title.chop(4);
    title = title.trimmed();
    return title.isEmpty() ? u"Dokument"_s : title;
}

// The base class is initialised first and reads dependencies.toasts while the argument is still
// whole; the move into d_ comes after it.
OfficeViewModel::OfficeViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<OfficeState>(OfficeState{}, dependencies.toasts, parent), d_(std::move(dependencies))
{
    // The controllers have to exist before the subscriptions below, since a delivered practice row
    // writes into them through initializeWithOffice().
    for (auto& controller : controllers_)
        controller = std::make_shared<TextController>();

    follow(d_.treatments, &OfficeState::treatments, u"Laden der Behandlungen fehlgeschlagen."_s);
    follow(d_.serviceBlocks, &OfficeState::serviceBlocks, u"Laden der Leistungsblöcke fehlgeschlagen."_s);
    follow(d_.serviceBlockItems, &OfficeState::serviceBlockItems, u"Laden der Block-Positionen fehlgeschlagen."_s);
    if (d_.office) {
        listenTo(
            d_.office->observeOffice(),
            [this](const std::optional<Office>& office) {
                // During editing a new row from another device updates the state but not the
                // fields, so typed text is not overwritten. filledFrom_ then keeps the older row,
                // which saveOffice() needs to tell the user's changes apart.
                if (office && !state().editMode)
                    initializeWithOffice(*office);
                update([&](OfficeState& s) {
                    s.office = office;
                    s.slotLength = office ? office->slotLength : std::nullopt;
                    ++s.revision;
                });
                // Both calls follow the update, so they find the delivered row in the state.
                maybeHandleBankReturn();
                maybeAutoVerifyEmailDomain();
            },
            [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Laden der Praxis fehlgeschlagen."_s); });
    }
    followLinks();
    follow(d_.therapists, &OfficeState::therapists, u"❌ Therapisten konnten nicht geladen werden: "_s, LoadFailure::log);
    // Rights and role are optional streams. Without them the state keeps its initial values.
    if (d_.permissions) {
        listenTo(*d_.permissions, [this](const OfficePermissions& permissions) {
            update([&](OfficeState& s) {
                s.permissions = permissions;
                ++s.revision;
            });
        });
    }
    if (d_.effectiveRole) {
        listenTo(*d_.effectiveRole, [this](const UserRole& role) {
            update([&](OfficeState& s) {
                s.effectiveRole = role;
                ++s.revision;
            });
        });
    }
    if (d_.address) {
        listenTo(d_.address->localityResults(), [this](const std::vector<Locality>& localities) {
            // The lookup is shared with the full-page editor opened over this page: only the in-place form's
            // own typing may fill its fields.
            if (!state().editMode)
                return;
            // The first hit is taken at once, which fills postal code and city and moves the focus
            // on to the street. An empty result just clears the suggestions.
            if (!localities.empty()) {
                selectLocality(localities.front());
                return;
            }
            update([](OfficeState& s) {
                s.localitySuggestions.clear();
                ++s.revision;
            });
        });
        listenTo(d_.address->streetResults(), [this](const std::vector<Street>& streets) {
            // The lookup can return a street name more than once; the suggestions hold the reduced
            // list.
            std::vector<Street> unique = uniqueStreetNames(streets);
            update([&](OfficeState& s) {
                s.streetSuggestions = std::move(unique);
                ++s.revision;
            });
        });
    }
    follow(d_.documents, &OfficeState::documents, u"Laden der Dokumente fehlgeschlagen."_s);
    follow(d_.anamnesisForms, &OfficeState::anamnesisForms, u"Laden der Anamnesebögen fehlgeschlagen."_s);
    listenTo(d_.meetings, [this](const std::vector<TherapistMeeting>& rows) {
        // Deleted meetings still arrive in the stream with their flag set, so they are filtered
        // out before the list reaches the state.
        std::vector<TherapistMeeting> meetings;
        for (const TherapistMeeting& meeting : rows) {
            if (!meeting.deleted)
                meetings.push_back(meeting);
        }
        update([&](OfficeState& s) {
            s.meetings = std::move(meetings);
            ++s.revision;
        });
    });
    if (d_.address)
        controllerListeners_ = office_master_data::feedAddressLookup(controllers_, d_.address.get(), this);
    follow(d_.users.users, &OfficeState::users, u"❌ Benutzer konnten nicht geladen werden: "_s, LoadFailure::log);
    follow(d_.users.invitations, &OfficeState::invitations, u"❌ Einladungen konnten nicht geladen werden: "_s,
           LoadFailure::log);
    followUsersAndDevices();
}

OfficeViewModel::~OfficeViewModel() = default;

// The field listeners are cut before the base class shuts down, so a later text change no longer
// reaches the address queries.
void OfficeViewModel::dispose()
{
    for (const QMetaObject::Connection& listener : controllerListeners_)
        disconnect(listener);
    controllerListeners_.clear();
    ViewModelBase::dispose();
}

// Takes over a suggestion: the list is cleared, the name goes into the field and the focus moves
// to the house number, the next thing to type.
void OfficeViewModel::selectStreet(const Street& chosen)
{
    // A copy: the suggestion may stand in the list cleared below.
    const Street street = chosen;
    devLog(u"Selected street: "_s + street.name);
    update([](OfficeState& s) {
        s.streetSuggestions.clear();
        ++s.revision;
    });
    controller(OfficeField::street)->setText(street.name);
    emit focusRequested(OfficeField::houseNumber);
}

void OfficeViewModel::selectLocality(const Locality& chosen)
{
    // Copied for the same reason as in selectStreet(): the argument may refer into the list that
    // is cleared next.
    const Locality locality = chosen;
    update([](OfficeState& s) {
        s.localitySuggestions.clear();
        ++s.revision;
    });
    office_master_data::fillLocality(controllers_, d_.address.get(), locality);
    emit focusRequested(OfficeField::street);
}

// Binds one list stream to one list of the state, which the member pointer selects, and replaces
// that list on each delivery. A missing stream is skipped. On an error the list keeps its last
// rows; errorText is either the whole toast or, for LoadFailure::log, the beginning of a log line
// that the error description completes.
template<class T>
void OfficeViewModel::follow(const std::optional<Stream<std::vector<T>>>& stream, std::vector<T> OfficeState::*field,
                             QString errorText, LoadFailure failure)
{
    if (!stream)
        return;
    listenTo(
        *stream,
        [this, field](const std::vector<T>& rows) {
            update([&](OfficeState& s) {
                s.*field = rows;
                ++s.revision;
            });
        },
        [this, errorText, failure](std::exception_ptr error) {
            if (failure == LoadFailure::toast)
                toastService().logError(dialogParent(), errorText);
            else
                devLog(errorText + describeError(error));
        });
}

// --- Meetings ---

DateTime OfficeViewModel::nextOccurrenceOfWeekday(int weekday) const
{
    // weekday counts from 0 for Monday, while dayOfWeek() counts from 1. On a Thursday, asking for
    // Monday gives (1 - 4) % 7 = -3, and adding 7 makes it 4 days ahead. The second remainder
    // turns 7 back into 0, so today's own weekday gives today.
    const QDate today = DateTime::now(*d_.clock).toLocal().toQDate();
    // Calendar days, so a clock change in between never shifts the day.
    const int days = (((weekday + 1) - today.dayOfWeek()) % 7 + 7) % 7;
    const QDate day = today.addDays(days);
    // Midnight local time of that day.
    return DateTime::local(day.year(), day.month(), day.day());
}

// Stores the meeting on the server first and then in the local table, so the local copy is made
// from the stored row and not from the unsaved one.
QCoro::Task<void> OfficeViewModel::onSaveMeeting(int weekday, TimeOfDay startTime, TimeOfDay endTime, QString title)
{
    // Taken before the first await, because the view model can be destroyed while the coroutine
    // waits. After that neither this nor d_ may be touched, hence the test after the awaits below.
    const auto alive = lifeToken();
    QCoro::Task<qint64> asking = d_.officeId();
    const qint64 officeId = co_await asking;
    if (!alive)
        co_return;
    TherapistMeeting meeting;
    meeting.createdAt = DateTime::now(*d_.clock);
    meeting.officeId = officeId;
    meeting.title = title.trimmed();
    meeting.weekday = weekday;
    meeting.startTime = startTime;
    meeting.endTime = endTime;
    QCoro::Task<std::optional<TherapistMeeting>> adding = d_.children->add<TherapistMeeting>(meeting);
    const std::optional<TherapistMeeting> stored = co_await adding;
    if (!alive)
        co_return;
    if (!stored) {
        toastService().logError(dialogParent(), u"Meeting konnte nicht erstellt werden."_s);
        co_return;
    }
    // A failure here doesn't turn the result into an error, since the meeting is already stored;
    // the success message still appears.
    if (d_.storeLocally) {
        try {
            QCoro::Task<void> storing = d_.storeLocally(*stored);
            co_await storing;
        } catch (...) {
            // The row arrives with the next synchronisation.
        }
        if (!alive)
            co_return;
    }
    // Names the first date the meeting falls on, which is today when the weekday matches.
    toastService().logInfo(dialogParent(), u"Meeting erstellt — im Kalender ab "_s + kToastWeekdays.value(weekday) + u", "_s +
                                               DateTimeFormatting::formattedDate(nextOccurrenceOfWeekday(weekday)) + u'.');
}

QCoro::Task<void> OfficeViewModel::onUpdateMeeting(TherapistMeeting meeting)
{
    // A meeting without an id has no stored row to update, so the call ends without a message.
    // onDeleteMeeting() does the same.
    if (!meeting.id)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<bool> updating = d_.children->update<TherapistMeeting>(meeting);
    const bool updated = co_await updating;
    if (!alive)
        co_return;
    if (updated)
        toastService().logInfo(dialogParent(), u"Meeting aktualisiert."_s);
    else
        toastService().logError(dialogParent(), u"Meeting konnte nicht aktualisiert werden."_s);
}

// Removes the stored row before the local one. If the first step fails the local copy is left
// alone, so the list still shows the meeting that still exists.
QCoro::Task<void> OfficeViewModel::onDeleteMeeting(TherapistMeeting meeting)
{
    if (!meeting.id)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<bool> removing = d_.children->remove<TherapistMeeting>(*meeting.id);
    const bool removed = co_await removing;
    if (!alive)
        co_return;
    if (!removed) {
        toastService().logError(dialogParent(), u"Meeting konnte nicht gelöscht werden."_s);
        co_return;
    }
    if (d_.removeLocally) {
        try {
            QCoro::Task<void> removingLocally = d_.removeLocally(*meeting.id);
            co_await removingLocally;
        } catch (...) {
            // Ignored: the soft delete is stored; the list follows with the next delivery.
        }
        if (!alive)
            co_return;
    }
    toastService().logInfo(dialogParent(), u"Meeting gelöscht."_s);
}

// --- Settings writers ---

QCoro::Task<void> OfficeViewModel::writeSetting(QString name, std::function<void(Office&)> change,
                                                std::function<QCoro::Task<bool>()> write, QString success,
                                                QString failure, std::function<void()> afterWrite)
{
    const auto alive = lifeToken();
    // The row as it was before the change, kept for restoring it on failure. The new value is
    // shown before the write has finished, so the switch or choice reacts at once.
    const std::optional<Office> previous = state().office;
    if (previous) {
        // The change is applied to a copy, so previous stays untouched. Without a loaded row
        // nothing is shown early, but the write still takes place.
        Office changed = *previous;
        change(changed);
        update([&](OfficeState& s) {
            s.office = changed;
            ++s.revision;
        });
    }
    QString error;
    bool written = false;
    try {
        QCoro::Task<bool> writing = write();
        written = co_await writing;
        // A write that returns false and one that throws both end in the failure branch; they
        // differ only in the logged reason.
        if (!written)
            error = u"nothing was stored"_s;
    } catch (...) {
        error = describeError(std::current_exception());
    }
    if (!alive)
        co_return;
    if (written) {
        // Side effects of a setting wait until it is stored, so a failed write has nothing further
        // to undo.
        if (afterWrite)
            afterWrite();
        toastService().logInfo(dialogParent(), success);
        co_return;
    }
    devLog(u"❌ "_s + name + u" failed: "_s + error);
    // Puts the earlier row back so the page shows what is stored. If no row was loaded at the
    // start, nothing was changed and nothing needs restoring.
    if (previous) {
        update([&](OfficeState& s) {
            s.office = previous;
            ++s.revision;
        });
    }
    toastService().logError(dialogParent(), failure);
}

// Doesn't use writeSetting(): nothing is shown early and nothing is rolled back. The new length
// appears when the practice stream delivers the row, which sets slotLength together with office.
QCoro::Task<void> OfficeViewModel::updateSlotLength(SlotLength length)
{
    const auto alive = lifeToken();
    QString error;
    bool written = false;
    try {
        QCoro::Task<bool> writing = d_.office->updateSlotLength(minutes(length));
        written = co_await writing;
        if (!written)
            error = u"nothing was stored"_s;
    } catch (...) {
        error = describeError(std::current_exception());
    }
    if (!alive)
        co_return;
    if (written) {
        toastService().logInfo(dialogParent(), u"Terminraster wurde aktualisiert."_s);
    } else {
        devLog(u"❌ updateSlotLength failed: "_s + error);
        toastService().logError(dialogParent(), u"Terminraster konnte nicht gespeichert werden."_s);
    }
}

// The preset is converted to its database text once, and the same string goes into the shown row
// and the write, so the two can't differ.
QCoro::Task<void> OfficeViewModel::updateAppointmentDurationPreset(AppointmentDurationPreset preset)
{
    const QString stored = dbValue(preset);
    QCoro::Task<void> writing = writeSetting(
        u"updateAppointmentDurationPreset"_s, [stored](Office& o) { o.appointmentDurationPreset = stored; },
        [this, stored] { return d_.office->updateAppointmentDurationPreset(stored); },
        u"Terminlängen-Voreinstellung wurde aktualisiert."_s, u"Terminlängen-Voreinstellung konnte nicht gespeichert werden."_s);
    co_await writing;
}

QCoro::Task<void> OfficeViewModel::updateShowWeekends(bool showWeekends)
{
    QCoro::Task<void> writing = writeSetting(
        u"updateShowWeekends"_s, [showWeekends](Office& o) { o.showWeekends = showWeekends; },
        [this, showWeekends] { return d_.office->updateShowWeekends(showWeekends); },
        u"Wochenenden-Einstellung wurde aktualisiert."_s, u"Wochenenden-Einstellung konnte nicht gespeichert werden."_s);
    co_await writing;
}

// Asks before switching because the mode applies to all therapists. The shown row changes only
// after the write has succeeded, so a refused question or a failed write needs no rollback.
QCoro::Task<void> OfficeViewModel::updateSchedulingMode(SchedulingMode mode)
{
    const std::optional<Office> office = state().office;
    // Ends silently when no row is loaded, when the mode is already active, or when
    // setSchedulingConfirm() has supplied no question to ask.
    if (!office || officeSchedulingMode(office) == mode || !d_.confirmSchedulingMode)
        co_return;
    const auto alive = lifeToken();
    const QString text = mode == SchedulingMode::roster
                             ? u"Die Planungsart gilt für alle Therapeuten. Im Dienstplan-Modus sind Therapeuten nur an eingetragenen Schichten verfügbar."_s
                             : u"Die Planungsart gilt für alle Therapeuten. Es gelten wieder die festen wöchentlichen Arbeitszeiten."_s;
    QCoro::Task<bool> asking = d_.confirmSchedulingMode(u"Planungsart umstellen?"_s, text);
    const bool confirmed = co_await asking;
    if (!alive || !confirmed)
        co_return;
    bool written = false;
    QString error;
    try {
        QCoro::Task<bool> writing = d_.office->updateSchedulingMode(dbValue(mode));
        written = co_await writing;
        if (!written)
            error = u"nothing was stored"_s;
    } catch (...) {
        error = describeError(std::current_exception());
    }
    if (!alive)
        co_return;
    if (!written) {
        devLog(u"❌ updateSchedulingMode failed: "_s + error);
        toastService().logError(dialogParent(), u"Planungsart konnte nicht geändert werden."_s);
        co_return;
    }
    update([&](OfficeState& s) {
        // The row may have disappeared from the state during the two waits, so it is tested again
        // here.
        if (s.office)
            s.office->schedulingMode = dbValue(mode);
        ++s.revision;
    });
    toastService().logInfo(dialogParent(), mode == SchedulingMode::roster ? u"Praxis auf Dienstplan umgestellt."_s
                                                                          : u"Praxis auf feste Arbeitszeiten umgestellt."_s);
}

QCoro::Task<void> OfficeViewModel::updateRoomManagementEnabled(bool enabled)
{
    QCoro::Task<void> writing = writeSetting(
        u"updateRoomManagementEnabled"_s, [enabled](Office& o) { o.roomManagementEnabled = enabled; },
        [this, enabled] { return d_.office->updateRoomManagementEnabled(enabled); },
        enabled ? u"Raumverwaltung aktiviert."_s : u"Raumverwaltung deaktiviert."_s,
        u"Raumverwaltung konnte nicht gespeichert werden."_s);
    co_await writing;
}

// After a successful write the new policy is also handed to the salutation function, if there is
// one, so the running program follows without waiting for a reload.
QCoro::Task<void> OfficeViewModel::updatePatientSalutation(SalutationPolicy policy)
{
    const QString stored = policy.name();
    QCoro::Task<void> writing = writeSetting(
        u"updatePatientSalutation"_s, [stored](Office& o) { o.patientSalutation = stored; },
        [this, stored] { return d_.office->updatePatientSalutation(stored); },
        u"Patienten-Anrede wurde aktualisiert."_s, u"Patienten-Anrede konnte nicht gespeichert werden."_s,
        [setSalutation = d_.setSalutation, stored] {
            if (setSalutation)
                setSalutation(stored);
        });
    co_await writing;
}

QCoro::Task<void> OfficeViewModel::updateHomeVisitsEnabled(bool enabled)
{
    QCoro::Task<void> writing = writeSetting(
        u"updateHomeVisitsEnabled"_s, [enabled](Office& o) { o.homeVisitsEnabled = enabled; },
        [this, enabled] { return d_.office->updateHomeVisitsEnabled(enabled); },
        enabled ? u"Hausbesuche aktiviert."_s : u"Hausbesuche deaktiviert."_s, u"Hausbesuche konnten nicht gespeichert werden."_s);
    co_await writing;
}

QCoro::Task<void> OfficeViewModel::updateHomeVisitFeeCents(std::optional<qint64> cents)
{
    // Zero and negative amounts mean no fee: 0 becomes nullopt and is confirmed as removed, while
    // 1500 is kept and confirmed as saved. This has to stand before the lambdas, which copy the
    // value when they are created.
    if (cents && *cents <= 0)
        cents.reset();
    QCoro::Task<void> writing = writeSetting(
        u"updateHomeVisitFeeCents"_s, [cents](Office& o) { o.homeVisitFeeCents = cents; },
        [this, cents] { return d_.office->updateHomeVisitFeeCents(cents); },
        cents ? u"Hausbesuch-Pauschale gespeichert."_s : u"Hausbesuch-Pauschale entfernt."_s,
        u"Hausbesuch-Pauschale konnte nicht gespeichert werden."_s);
    co_await writing;
}

// A missing mode means the fee is switched off, and the message is chosen by that alone. Mode,
// amount and percentage travel in one struct, so the shown row and the write carry the same
// combination.
QCoro::Task<void> OfficeViewModel::updateNoShowFee(std::optional<qint64> cents, std::optional<QString> mode,
                                                   std::optional<qint64> percent)
{
    NoShowFeeUpdate fee{.cents = cents, .mode = mode, .percent = percent};
    QCoro::Task<void> writing = writeSetting(
        u"updateNoShowFee"_s,
        [fee](Office& o) {
            o.noShowFeeMode = fee.mode;
            o.noShowFeeCents = fee.cents;
            o.noShowFeePercent = fee.percent;
        },
        [this, fee] { return d_.office->updateNoShowFee(fee); },
        mode ? u"Ausfallhonorar gespeichert."_s : u"Ausfallhonorar deaktiviert."_s,
        u"Ausfallhonorar konnte nicht gespeichert werden."_s);
    co_await writing;
}

// One choice sets two columns: off gives enabled false and autoConfirm false, instant gives true
// for both, and another option gives enabled true with autoConfirm false.
QCoro::Task<void> OfficeViewModel::updateOnlineBooking(OnlineBookingOption option)
{
    const OnlineBookingSettingsUpdate settings{.autoConfirm = option == OnlineBookingOption::instant,
                                               .enabled = option != OnlineBookingOption::off};
    QCoro::Task<void> writing = writeSetting(
        u"updateOnlineBooking"_s,
        [settings](Office& o) {
            o.onlineBookingEnabled = settings.enabled;
            o.onlineBookingAutoConfirm = settings.autoConfirm;
        },
        [this, settings] { return d_.office->updateOnlineBookingSettings(settings); },
        u"Online-Buchung: "_s + label(option) + u'.', u"Online-Buchung konnte nicht gespeichert werden."_s);
    co_await writing;
}

// Two fields of the shown row depend on the scope and have to change together: gkvEnabled is false
// for privateOnly and true for the other scopes.
QCoro::Task<void> OfficeViewModel::updateInsuranceScope(InsuranceScope scope)
{
    QCoro::Task<void> writing = writeSetting(
        u"updateInsuranceScope"_s,
        [scope](Office& o) {
            o.insuranceScope = dbValue(scope);
            o.gkvEnabled = scope != InsuranceScope::privateOnly;
        },
        [this, scope] { return d_.office->updateInsuranceScope(scope); },
        u"Abrechnung: "_s + practice_settings::insuranceScopeLabel(scope) + u'.',
        u"Abrechnungs-Einstellung konnte nicht gespeichert werden."_s);
    co_await writing;
}

// The flag reads in reverse of what is printed: true means the practice has its own paper, so
// letters are made without letterhead and footer.
QCoro::Task<void> OfficeViewModel::updateUsesOwnLetterStationery(bool usesOwn)
{
    QCoro::Task<void> writing = writeSetting(
        u"updateUsesOwnLetterStationery"_s, [usesOwn](Office& o) { o.usesOwnLetterStationery = usesOwn; },
        [this, usesOwn] { return d_.office->updateUsesOwnLetterStationery(usesOwn); },
        usesOwn ? u"Briefe werden ohne Briefkopf und Fußzeile erstellt (eigenes Briefpapier)."_s
                : u"Briefe werden wieder mit Briefkopf und Fußzeile erstellt."_s,
        u"Einstellung konnte nicht gespeichert werden."_s);
    co_await writing;
}

QCoro::Task<void> OfficeViewModel::updateScanEngine(PrescriptionScanEngine engine)
{
    const QString stored = value(engine);
    QCoro::Task<void> writing = writeSetting(
        u"updateScanEngine"_s, [stored](Office& o) { o.scanEngine = stored; },
        [this, stored] { return d_.office->updateScanEngine(stored); }, u"Rezept-Scan: "_s + label(engine) + u'.',
        u"Rezept-Scan-Einstellung konnte nicht gespeichert werden."_s);
    co_await writing;
}

void OfficeViewModel::refuseAmount(const QString& message)
{
    toastService().logError(dialogParent(), message);
}

// --- Master data ---

const std::shared_ptr<TextController>& OfficeViewModel::controller(OfficeField field) const
{
    // The array is indexed by the enum's numeric value, so the enumerators have to run from 0
    // without gaps.
    return controllers_[static_cast<int>(field)];
}

// Fills the fields and remembers the row they came from. The two belong together: filledFrom_ is
// the baseline of the next save, and filling without updating it would make foreign changes look
// like the user's own.
void OfficeViewModel::initializeWithOffice(const Office& office)
{
    office_master_data::fill(controllers_, office);
    filledFrom_ = office;
    update([&](OfficeState& s) {
        s.slotLength = office.slotLength;
        ++s.revision;
    });
}

bool OfficeViewModel::hasUnsavedChanges() const
{
    // The fields are compared with the row in the state. Without a row there is nothing to lose,
    // so the answer is false.
    const std::optional<Office>& office = state().office;
    if (!office)
        return false;
    return office_master_data::differs(controllers_, *office);
}

// Sets the flag and leaves the fields as they are. From here until it is cleared, delivered
// practice rows no longer refill them.
void OfficeViewModel::startEditOffice()
{
    if (state().editMode)
        return;
    update([](OfficeState& s) {
        s.editMode = true;
        ++s.revision;
    });
}

// Leaves editing at once when nothing was changed. Otherwise it only raises editWarning and stays
// in edit mode; confirmDiscardUnsavedChanges() or clearDiscardWarning() then finishes the matter.
void OfficeViewModel::cancelEditOffice()
{
    if (!state().editMode)
        return;
    if (hasUnsavedChanges()) {
        update([](OfficeState& s) {
            s.editWarning = true;
            ++s.revision;
        });
        return;
    }
    // Refilled even without changes, because the comparison ignores spaces at the ends, which
    // could still stand in a field, and because filledFrom_ may be older than the current row.
    if (state().office)
        initializeWithOffice(*state().office);
    update([](OfficeState& s) {
        s.editMode = false;
        ++s.revision;
    });
}

// Resets the fields to the current row, which can contain changes from other devices that arrived
// during editing, and ends edit mode and warning in one update.
void OfficeViewModel::confirmDiscardUnsavedChanges()
{
    if (state().office)
        initializeWithOffice(*state().office);
    update([](OfficeState& s) {
        s.editMode = false;
        s.editWarning = false;
        ++s.revision;
    });
    toastService().logInfo(dialogParent(), u"Änderungen verworfen."_s);
}

// Clears only the warning. editMode stays on, so the typed text is kept and editing goes on.
void OfficeViewModel::clearDiscardWarning()
{
    update([](OfficeState& s) {
        s.editWarning = false;
        ++s.revision;
    });
}

QCoro::Task<void> OfficeViewModel::saveOffice()
{
    const auto alive = lifeToken();
    // The fields stay as filled while editing, though the row follows other devices: compare with that.
    const std::optional<Office> base =
        filledFrom_ && state().office && filledFrom_->id == state().office->id ? filledFrom_ : state().office;
    // The slot length is wrapped in an outer optional, so it takes part in the save with the value
    // from the state, or as null when none is set.
    QCoro::Task<bool> saving = office_master_data::save(
        office_master_data::textsOf(controllers_), base, std::optional<std::optional<qint64>>(state().slotLength),
        d_.entities, {.toasts = &toastService(), .parent = dialogParent(), .alive = alive});
    const bool saved = co_await saving;
    // A refused, failed or conflicting save leaves edit mode on and the fields untouched, so the
    // user can correct and try again.
    if (!alive || !saved)
        co_return;
    update([](OfficeState& s) {
        s.editMode = false;
        ++s.revision;
    });
    // The fields show the row as it is now, with what another device changed beside the user's edits.
    if (state().office)
        initializeWithOffice(*state().office);
}

QCoro::Task<void> OfficeViewModel::pickAndUploadImage()
{
    return uploadPicture(office_master_data::Picture::image);
}

QCoro::Task<void> OfficeViewModel::pickAndUploadInvoiceLogo()
{
    return uploadPicture(office_master_data::Picture::invoiceLogo);
}

// Needs a loaded practice row; without one the file dialog is not opened. Results are reported by
// the shared function, so this one adds no toast.
QCoro::Task<void> OfficeViewModel::uploadPicture(office_master_data::Picture picture)
{
    if (!state().office)
        co_return;
    QCoro::Task<void> uploading = office_master_data::uploadPicture(
        d_.office, picture, {.toasts = &toastService(), .parent = dialogParent(), .alive = lifeToken()});
    co_await uploading;
}

// --- Documents and forms ---

std::vector<OfficeDocument> OfficeViewModel::generalDocuments() const
{
    std::vector<OfficeDocument> documents;
    for (const OfficeDocument& document : state().documents) {
        // Matches by prefix, because createGeneralDocument() gives its documents types such as
        // general_5000.
        if (!document.deleted && document.type.startsWith(u"general"_s))
            documents.push_back(document);
    }
    // Newest first: the comparison is turned round. The stable sort keeps documents with equal
    // times in the order they were delivered.
    std::stable_sort(documents.begin(), documents.end(), [](const OfficeDocument& a, const OfficeDocument& b) {
        return b.createdAt < a.createdAt;
    });
    return documents;
}

// Picks a PDF, uploads it and then adds the row that points to it. The upload comes first, so a
// failed one leaves no entry with a link to a file that does not exist.
QCoro::Task<void> OfficeViewModel::createGeneralDocument()
{
    if (!d_.filePicker)
        co_return;
    const auto alive = lifeToken();
    try {
        QCoro::Task<std::optional<PickedImageFile>> picking = d_.filePicker->pickFile({u"pdf"_s});
        const std::optional<PickedImageFile> picked = co_await picking;
        if (!alive || !picked)
            co_return;
        // A file was chosen but its content is missing, which unlike a cancelled dialog gets a
        // message.
        if (!picked->bytes) {
            toastService().logError(dialogParent(), u"Datei konnte nicht gelesen werden."_s);
            co_return;
        }
        QCoro::Task<qint64> asking = d_.officeId();
        const qint64 officeId = co_await asking;
        if (!alive)
            co_return;
        const DateTime now = DateTime::now(*d_.clock);
        // Milliseconds make the type distinct for each upload: 5000123 microseconds give
        // general_5000, and for practice 7 the path 7/documents/general_5000.pdf.
        const QString type = u"general_"_s + QString::number(now.microsecondsSinceEpoch() / 1000);
        const QString path = QString::number(officeId) + u"/documents/"_s + type + u".pdf"_s;
        QCoro::Task<void> uploading = d_.storage->upload(
            u"documents"_s, path, *picked->bytes,
            UploadOptions{.contentType = u"application/pdf"_s, .cacheControl = u"3600"_s, .upsert = true});
        co_await uploading;
        if (!alive)
            co_return;
        OfficeDocument document;
        document.officeId = officeId;
        document.type = type;
        document.title = generalDocumentTitle(picked->name);
        document.fileUrl = d_.storage->publicUrl(u"documents"_s, path);
        document.version = u"1"_s;
        document.createdAt = now;
        document.updatedAt = now;
        QCoro::Task<std::optional<OfficeDocument>> adding = d_.entities->add<OfficeDocument>(document);
        const std::optional<OfficeDocument> stored = co_await adding;
        if (!alive)
            co_return;
        if (!stored)
            toastService().logError(dialogParent(), u"Dokument konnte nicht gespeichert werden."_s);
        else
            toastService().logInfo(dialogParent(), u"Dokument hochgeladen."_s);
    } catch (...) {
        // Logging needs no member, so it happens even when the view model is gone; the toast does
        // need one and waits for the test of the token.
        devLog(u"❌ createGeneralDocument error: "_s + describeError(std::current_exception()));
        if (alive)
            toastService().logError(dialogParent(), u"Dokument konnte nicht hochgeladen werden."_s);
    }
}

// Shared by the document and form deletions. A false result leads to the failure message, while an
// exception from remove() is not caught here and goes to whoever awaits the task.
template <typename Entity>
QCoro::Task<void> OfficeViewModel::removeWithToast(qint64 id, QString done, QString failed)
{
    const auto alive = lifeToken();
    QCoro::Task<bool> removing = d_.entities->remove<Entity>(id);
    const bool removed = co_await removing;
    if (!alive)
        co_return;
    if (removed)
        toastService().logInfo(dialogParent(), done);
    else
        toastService().logError(dialogParent(), failed);
}

// Hands back the task of removeWithToast() directly, with no coroutine of its own. The row leaves
// the list when the documents stream delivers again, since the state is not changed here.
QCoro::Task<void> OfficeViewModel::deleteDocument(qint64 id)
{
    return removeWithToast<OfficeDocument>(id, u"Dokument wurde gelöscht."_s, u"Dokument konnte nicht gelöscht werden."_s);
}

QCoro::Task<void> OfficeViewModel::deleteAnamnesisForm(qint64 id)
{
    return removeWithToast<AnamnesisForm>(id, u"Anamnesebogen gelöscht."_s,
                                          u"Anamnesebogen konnte nicht gelöscht werden."_s);
}
