/*
 * Loads a treatment into text controllers and state, and writes it back as one row. The
 * constructor fills the controllers and starts loadRoomManagement() in the background;
 * saveTreatment() later checks the input, has buildRow() assemble the row and adds or updates it.
 * Whether the state holds a treatment decides between the two. Both coroutines can outlive the
 * view model, so each takes a life token before its first wait and tests it before touching
 * members again. The busy flag keeps a second save from starting while one runs.
 */
#include "app/ui/office/screens/office/addtreatment/add_treatment_view_model.h"

#include <vector>

#include "app/data/billing/euro_input_utils.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Gives no value for text that is not entirely a whole number or does not fit 64 bits: "45" gives
// 45, while "" and "4,5" give nullopt. The caller picks the fallback.
std::optional<qint64> integerOf(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString failedText(const QString& name)
{
    return u"Behandlung "_s + name + u" konnte nicht gespeichert werden."_s;
}

} // namespace

bool AddTreatmentState::operator==(const AddTreatmentState& other) const
{
    // Presence is compared first, so toJson() runs only when both sides hold a treatment; two
    // states without one count as equal here.
    const bool sameTreatment = treatment.has_value() == other.treatment.has_value()
                               && (!treatment || treatment->toJson() == other.treatment->toJson());
    return sameTreatment && withoutTherapist == other.withoutTherapist
           && initialConsultation == other.initialConsultation
           && roomManagementEnabled == other.roomManagementEnabled && therapyType == other.therapyType
           && isValid == other.isValid;
}

AddTreatmentState AddTreatmentViewModel::initialState(const std::optional<Treatment>& treatment,
                                                      const std::optional<QString>& therapyType)
{
    AddTreatmentState s;
    s.treatment = treatment;
    // An edited treatment wins over the route's type. With neither, the default type of the struct
    // stays, so the state has a therapy type in every case.
    if (treatment) {
        s.withoutTherapist = treatment->withoutTherapist;
        s.initialConsultation = treatment->initialConsultation;
        s.therapyType = treatment->therapyType.value();
    } else if (therapyType) {
        s.therapyType = *therapyType;
    }
    return s;
}

// The base class is initialised before dependencies_, so dependencies.toasts is copied out before
// the struct is moved. The treatment parameter is likewise only copied by initialState() and is
// still readable in the body.
AddTreatmentViewModel::AddTreatmentViewModel(Dependencies dependencies, std::optional<QString> therapyType,
                                             std::optional<Treatment> treatment, QObject* parent)
    : StateViewModel<AddTreatmentState>(initialState(treatment, therapyType), dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
    if (treatment) {
        nameController->setText(treatment->name);
        shortNameController->setText(treatment->shortName.value_or(QString()));
        durationController->setText(QString::number(treatment->duration));
        if (treatment->durationPrivate)
            durationPrivateController->setText(QString::number(*treatment->durationPrivate));
        // A price of 0 starts empty.
        priceController->setText(formatCentsToEuroInput(treatment->priceCents));
        // An absent optional price leaves its field empty, and buildRow() turns an empty field
        // back into an absent price.
        if (treatment->bgPriceCents)
            bgPriceController->setText(formatCentsToEuroInput(*treatment->bgPriceCents));
        if (treatment->selfPayPriceCents)
            selfPayPriceController->setText(formatCentsToEuroInput(*treatment->selfPayPriceCents));
    }
    // Not awaited: the page can be used at once, and the room setting arrives later through
    // update().
    detach(loadRoomManagement());
}

AddTreatmentViewModel::~AddTreatmentViewModel() = default;

QCoro::Task<void> AddTreatmentViewModel::loadRoomManagement()
{
    if (!dependencies_.office)
        co_return;
    // Taken before the first wait, while the object surely exists. After a co_await the view model
    // may be gone, and then only locals such as this token may be used.
    const LifeGuard::Token alive = lifeToken();
    std::optional<Office> office;
    try {
        QCoro::Task<std::optional<Office>> reading = dependencies_.office->getOffice();
        office = co_await reading;
    } catch (...) {
        // A failed read ends here, since the constructor waits for no result.
        // roomManagementEnabled keeps its false and editing goes on.
        if (alive)
            devLog(u"⚠️ Raumverwaltung nicht gelesen: "_s + describeError(std::current_exception()));
        co_return;
    }
    if (!alive)
        co_return;
    // A missing practice and a practice without the setting both count as disabled.
    const bool enabled = office && office->roomManagementEnabled.value_or(false);
    // The state starts with false, so a practice without room management causes no update at all.
    if (enabled != state().roomManagementEnabled)
        update([enabled](AddTreatmentState& s) { s.roomManagementEnabled = enabled; });
}

// The switches have no controller; their values live in the state until buildRow() reads them.
void AddTreatmentViewModel::updateWithoutTherapist(bool value)
{
    update([value](AddTreatmentState& s) { s.withoutTherapist = value; });
}

void AddTreatmentViewModel::updateInitialConsultation(bool value)
{
    update([value](AddTreatmentState& s) { s.initialConsultation = value; });
}

// Builds a fresh row instead of changing the loaded one. What the editor offers no input for (id,
// position number, deleted flag) has to be carried over from the edited treatment, or an update
// would lose it.
Treatment AddTreatmentViewModel::buildRow(qint64 officeId) const
{
    const std::optional<Treatment>& edited = state().treatment;
    Treatment row;
    row.id = edited ? edited->id : std::nullopt;
    row.name = nameController->text().trimmed();
    row.shortName = shortNameController->text().trimmed();
    // An unreadable duration becomes 0, while an unreadable private duration is left out.
    row.duration = integerOf(durationController->text()).value_or(0);
    row.durationPrivate = integerOf(durationPrivateController->text());
    row.priceCents = parseEuroToCents(priceController->text());
    // Blank text means "no price" and must not reach the parser, whose plain number could not
    // express that. The main price is not optional and is parsed directly.
    const auto optionalPrice = [](const QString& text) {
        return text.trimmed().isEmpty() ? std::nullopt : std::optional<qint64>(parseEuroToCents(text));
    };
    row.bgPriceCents = optionalPrice(bgPriceController->text());
    row.selfPayPriceCents = optionalPrice(selfPayPriceController->text());
    row.officeId = officeId;
    row.positionNumber = edited ? edited->positionNumber : std::nullopt;
    row.deleted = edited ? edited->deleted : false;
    row.initialConsultation = state().initialConsultation;
    row.withoutTherapist = state().withoutTherapist;
    row.therapyType = state().therapyType;
    return row;
}

QCoro::Task<bool> AddTreatmentViewModel::saveTreatment()
{
    // Busy is set before the first wait, so a second press during a running save ends here without
    // a toast or a second row.
    if (isSaving())
        co_return false;
    if (nameController->text().isEmpty() || durationController->text().isEmpty()) {
        devLog(u"Form not valid – name or duration missing"_s);
        co_return false;
    }
    const LifeGuard::Token alive = lifeToken();
    setBusy(true);
    // Kept in a local for the duplicate check and the toasts, which run after waits and after the
    // row has been moved away.
    const QString name = nameController->text().trimmed();
    const bool isNew = !state().treatment.has_value();
    bool stored = false;
    try {
        QCoro::Task<qint64> reading = dependencies_.office->getOfficeId();
        const qint64 officeId = co_await reading;
        if (!alive)
            co_return false;

        // Only a new treatment is checked for duplicates; an edited one would find its own stored
        // row in the list.
        if (isNew) {
            QCoro::Task<std::vector<Treatment>> listing = dependencies_.entities->getAll<Treatment>();
            const std::vector<Treatment> existing = co_await listing;
            if (!alive)
                co_return false;
            // Stored types are normalised; so is the one compared with them.
            const QString type = Treatment::normalizeTherapyType(state().therapyType);
            const QString wanted = name.toLower();
            // A duplicate has the same therapy type and the same name, ignoring case and outer
            // spaces: "Massage" clashes with " massage ", but not with a "Massage" of another
            // type.
            for (const Treatment& other : existing) {
                if (other.therapyType.value() == type && other.name.trimmed().toLower() == wanted) {
                    toastService().logError(dialogParent(), u"Eine Behandlung mit diesem Namen existiert bereits."_s);
                    // This exit bypasses the common end of the method, so it has to release the
                    // busy flag itself. The exits for a dead view model leave it alone, because
                    // the flag is gone too.
                    setBusy(false);
                    co_return false;
                }
            }
        }

        Treatment row = buildRow(officeId);
        if (isNew) {
            // add() answers with the stored row or nothing, update() with a bool; both are reduced
            // to stored for the common end.
            QCoro::Task<std::optional<Treatment>> adding = dependencies_.entities->add<Treatment>(std::move(row));
            const std::optional<Treatment> added = co_await adding;
            if (!alive)
                co_return false;
            stored = added.has_value();
            if (stored)
                toastService().logInfo(dialogParent(), u"Behandlung "_s + name + u" erfolgreich erstellt"_s);
        } else {
            QCoro::Task<bool> updating = dependencies_.entities->update<Treatment>(std::move(row));
            const bool updated = co_await updating;
            if (!alive)
                co_return false;
            stored = updated;
            if (stored)
                toastService().logInfo(dialogParent(), u"Behandlung "_s + name + u" erfolgreich aktualisiert"_s);
        }
    } catch (...) {
        // The failure may arrive after the page was closed; then there is no toast service or busy
        // flag left to use.
        if (!alive)
            co_return false;
        devLog(u"❌ Behandlung speichern: "_s + describeError(std::current_exception()));
        stored = false;
    }
    // One error toast covers an empty answer from add(), false from update() and an exception.
    // Success has already shown its own toast above.
    if (!stored)
        toastService().logError(dialogParent(), failedText(name));
    setBusy(false);
    co_return stored;
}
