/*
 * Runs the page's logic as a loop. Streams subscribed in the constructor bring in the office,
 * treatments, service blocks, rights, lock state and the therapist's row; the user's actions write
 * through the services, and the stored row comes back through the same therapist stream. What the
 * view draws lives in the state object, while rights, office settings and the tab are plain
 * members that need notifyListeners() when they change. Form text lives in the text controllers,
 * with filled_ remembering what was last put there. Coroutines that touch the view model after a
 * wait take lifeToken() first and test it afterwards, because the page may have closed meanwhile.
 */
#include "app/ui/office/screens/therapists/detail/therapist_detail_view_model.h"

#include <chrono>

#include <QHash>
#include <QRandomGenerator>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "app/ui/shared/views/dialogs/merging_save.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace therapist_detail {

namespace {

// The form's names of the columns a conflict can name.
QString therapistColumnLabel(const QString& column)
{
    // Built once, on the first call. A column that is not listed gives a null QString, so a new
    // form field needs its entry here to have a name in the conflict dialog.
    static const QHash<QString, QString> labels{
        {u"first_name"_s, u"Vorname"_s},          {u"last_name"_s, u"Nachname"_s},
        {u"phone_number"_s, u"Telefonnummer"_s},  {u"email"_s, u"E-Mail"_s},
        {u"vacation_days"_s, u"Urlaubstage"_s},   {u"gender"_s, u"Geschlecht"_s},
        {u"roles"_s, u"Rollen"_s},                {u"service_block_ids"_s, u"Leistungen"_s},
    };
    return labels.value(column);
}

// Finds the gender by comparing the stored text with the name of each known value. Missing or
// unknown text gives nullopt, and saveTherapist then leaves the gender column as it was.
std::optional<GenderType> genderNamed(const std::optional<QString>& stored)
{
    for (GenderType gender : {GenderType::male, GenderType::female, GenderType::diverse, GenderType::notSpecified}) {
        if (stored && genderTypeName(gender) == *stored)
            return gender;
    }
    return std::nullopt;
}

// Walks allTherapistRoles() instead of the set, so the encoded order follows that list whatever
// order the roles were ticked in. A role missing from that list would not be written.
std::optional<QString> encodeRoles(const std::set<TherapistRole>& roles)
{
    QList<TherapistRole> list;
    for (TherapistRole role : allTherapistRoles())
        if (roles.contains(role))
            list << role;
    return encodeTherapistRoleList(list);
}

// A std::set iterates in ascending order, so the same selection gives the same list: ticking 7 and
// then 3 passes on 3, 7.
std::optional<QString> encodeIds(const std::set<qint64>& ids)
{
    return Therapist::encodeServiceBlockIds(QList<qint64>(ids.begin(), ids.end()));
}

// No text becomes an explicit null, which still names the column in the update and so empties it,
// instead of leaving it out.
Row jsonOrNull(const std::optional<QString>& text)
{
    return text ? Row(text->toStdString()) : Row(nullptr);
}

} // namespace

// The base class is initialised before d_, so dependencies.toasts is read before the whole struct
// is moved away. From the body on, only d_ may be used.
TherapistDetailViewModel::TherapistDetailViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<TherapistDetailState>(TherapistDetailState{}, dependencies.toasts, parent), d_(std::move(dependencies))
{
    // Must come before initializeWithTherapist and the textChanged connection below, which both
    // dereference these controllers.
    for (auto& controller : controllers_)
        controller = std::make_shared<TextController>();
    permissions_ = d_.permissions;
    activeTab_ = d_.initialTab;

    TherapistDetailState initial;
    // A replaced value is stored with the next number of one shared counter, so two values set
    // here never carry the same revision. New code that replaces a value should draw its number
    // the same way.
    initial.therapist = {d_.therapist, ++revision_};
    initial.existingTherapists = {d_.existingTherapists, ++revision_};
    initial.editMode = !d_.therapist.has_value();
    // Used only when a new therapist is inserted. With colours 0 and 3 taken by existing
    // therapists, the form starts with 4.
    initial.initialColorIndex = getNextAvailableColorIndex(d_.existingTherapists);
    setState(std::move(initial));

    // A stored therapist fills the form at once from the row passed in, without waiting for the
    // stream. With nothing typed yet there are no edits to keep.
    if (d_.therapist) {
        initializeWithTherapist(*d_.therapist, false);
    } else {
        focusDelay_ = d_.scheduler->singleShot(300ms, [this] { emit focusRequested(TherapistField::firstName); });
    }

    // Subscribed after the state and the controllers are set up, so a callback finds them ready
    // however early its stream delivers.
    listenTo(d_.office, [this](const std::optional<Office>& office) { applyOffice(office); },
             [this](std::exception_ptr) { toastError(u"Fehler beim Laden der Praxis-Einstellungen."_s); });
    listenTo(d_.treatments,
             [this](const std::vector<Treatment>& treatments) {
                 update([&](TherapistDetailState& s) { s.treatments = {treatments, ++revision_}; });
             },
             [this](std::exception_ptr) { toastError(u"Fehler beim Laden der Behandlungen."_s); });
    listenTo(d_.serviceBlocks,
             [this](const std::vector<HeilpraktikerServiceBlock>& blocks) {
                 update([&](TherapistDetailState& s) { s.serviceBlocks = {blocks, ++revision_}; });
             },
             [this](std::exception_ptr) { toastError(u"Fehler beim Laden der Leistungsblöcke."_s); });
    listenTo(d_.permissionChanges, [this](const OfficePermissions& permissions) {
        // The rights are already set from the dependencies, so a stream that starts by repeating
        // them causes no extra redraw.
        if (permissions == permissions_)
            return;
        permissions_ = permissions;
        notifyListeners();
    });
    listenTo(d_.lockState, [this](const AppLockState& lock) { applyLockState(lock); });
    // A new therapist has no id to observe yet; saveTherapist starts following it after the
    // insert.
    if (d_.therapist && d_.therapist->therapist.id)
        followTherapist(*d_.therapist->therapist.id);

    // Connected after the first fill, so opening a stored therapist does not pass its name through
    // the suggestion lookup. The state is updated only when the suggestion differs, which spares a
    // redraw for keystrokes that change nothing.
    QObject::connect(controllers_[int(TherapistField::firstName)].get(), &TextController::textChanged, this,
                     [this](const QString& text) {
                         const std::optional<QString> suggestion =
                             nameService_.getAutocompleteSuggestion(text.trimmed(), false, false);
                         if (suggestion != state().firstNameSuggestion)
                             update([&](TherapistDetailState& s) { s.firstNameSuggestion = suggestion; });
                     });
}

TherapistDetailViewModel::~TherapistDetailViewModel() = default;

// Subscribes once for the life of the view model. The constructor and the insert in saveTherapist
// both lead here, and a second subscription would apply each row twice. The flag is not reset, so
// one view model stays with one therapist.
void TherapistDetailViewModel::followTherapist(qint64 id)
{
    if (followingTherapist_)
        return;
    followingTherapist_ = true;
    listenTo(d_.therapists->observeTherapistWithDetailsById(id),
             [this](const std::optional<TherapistWithDetails>& therapist) { applyTherapist(therapist); },
             [this](std::exception_ptr) { toastError(u"Fehler beim Laden des Therapeuten."_s); });
}

// Takes in each live row: state first, then the form, then the feed check. The state has to come
// first because checkCalendarFeed builds its address from the row held there.
void TherapistDetailViewModel::applyTherapist(const std::optional<TherapistWithDetails>& therapist)
{
    // An empty result leaves the last known row on the page.
    if (!therapist)
        return;
    update([&](TherapistDetailState& s) { s.therapist = {therapist, ++revision_}; });
    // While editing, fields the user has changed are kept; otherwise the form simply follows the
    // row.
    initializeWithTherapist(*therapist, state().editMode);
    const std::optional<QString>& token = therapist->therapist.calendarFeedToken;
    if (token && !token->isEmpty()) {
        // The token is remembered before the check starts, so further live rows with the same
        // token, such as after a role change, do not start another download.
        if (token != checkedFeedToken_) {
            checkedFeedToken_ = token;
            detach(checkCalendarFeed(*token));
        }
    } else if (checkedFeedToken_ || state().calendarFeedError) {
        // Forgetting the token also makes a check that is still running drop its result, since it
        // compares its own token with this one when it finishes.
        checkedFeedToken_.reset();
        update([](TherapistDetailState& s) { s.calendarFeedError.reset(); });
    }
}

void TherapistDetailViewModel::applyOffice(const std::optional<Office>& office)
{
    if (!office)
        return;
    const SchedulingMode mode = officeSchedulingMode(office);
    const bool weekends = office->showWeekends.value_or(false);
    // Without officeSeen_, a first office whose values equal the member defaults (no postcode, no
    // weekends, fixed scheduling) would count as unchanged and the page would not hear that it has
    // loaded.
    const bool changed = !officeSeen_ || office->zip != officeZip_ || weekends != showWeekends_ || mode != schedulingMode_;
    officeSeen_ = true;
    officeZip_ = office->zip;
    showWeekends_ = weekends;
    schedulingMode_ = mode;
    if (changed)
        notifyListeners();
}

void TherapistDetailViewModel::applyLockState(const AppLockState& lock)
{
    const UserRole role = lock.effectiveRole();
    const bool admin = role == UserRole::admin;
    const bool therapistRole = role == UserRole::therapist;
    // The therapist id counts only while access is of the therapist kind. Under another kind an id
    // still present in the lock state must not make isOwnTherapistContext() true.
    const std::optional<qint64> active =
        lock.activeAccessType == ActiveAccessType::therapist ? lock.activeTherapistId : std::nullopt;
    if (admin == isAdminRole_ && therapistRole == isTherapistRole_ && lock.isTestPractice == isTestPractice_
        && active == activeTherapistId_)
        return;
    isAdminRole_ = admin;
    isTherapistRole_ = therapistRole;
    isTestPractice_ = lock.isTestPractice;
    activeTherapistId_ = active;
    notifyListeners();
}

// Gives the stored value in the text form that initializeWithTherapist puts into the field: a
// missing column is empty text, 28 vacation days are "28". Both must format alike, or
// hasUnsavedChanges would report a difference nobody typed. Without a row there is nothing to
// compare and the result is nullopt.
std::optional<QString> TherapistDetailViewModel::storedText(TherapistField field) const
{
    const Therapist* row = state().therapistRow();
    if (!row)
        return std::nullopt;
    switch (field) {
    case TherapistField::firstName:
        return row->firstName;
    case TherapistField::lastName:
        return row->lastName;
    case TherapistField::email:
        return row->email.value_or(QString());
    case TherapistField::phone:
        return row->phoneNumber.value_or(QString());
    case TherapistField::vacationDays:
        return row->vacationDays ? QString::number(*row->vacationDays) : QString();
    }
    return std::nullopt;
}

void TherapistDetailViewModel::fill(TherapistField field, const QString& text, bool keepEdits)
{
    const int i = int(field);
    // Text that differs from the last fill was typed by the user. Filled with "Anna" and changed
    // to "Anne", the field keeps "Anne" when a live row brings "Anna-Maria". filled_ stays "Anna"
    // too, so the field still counts as edited at the next row.
    if (keepEdits && controllers_[i]->text() != filled_[i])
        return;
    filled_[i] = text;
    controllers_[i]->setText(text);
}

// Copies a row into the form. Live updates pass the current edit mode as keepEdits; opening,
// discarding and a finished save pass false, so that the stored values replace whatever the fields
// hold.
void TherapistDetailViewModel::initializeWithTherapist(const TherapistWithDetails& therapist, bool keepEdits)
{
    const Therapist& row = therapist.therapist;
    fill(TherapistField::firstName, row.firstName, keepEdits);
    fill(TherapistField::lastName, row.lastName, keepEdits);
    fill(TherapistField::email, row.email.value_or(QString()), keepEdits);
    fill(TherapistField::phone, row.phoneNumber.value_or(QString()), keepEdits);
    fill(TherapistField::vacationDays, row.vacationDays ? QString::number(*row.vacationDays) : QString(), keepEdits);
    update([&](TherapistDetailState& s) {
        // Held in a local so that begin() and end() belong to the same list; the ids below follow
        // the same pattern.
        const QList<TherapistRole> roles = row.roleList();
        s.roles = std::set<TherapistRole>(roles.begin(), roles.end());
        const QSet<qint64> ids = row.serviceBlockIdSet();
        s.assignedServiceBlockIds = std::set<qint64>(ids.begin(), ids.end());
        if (!keepEdits)
            s.gender = genderNamed(row.gender);
    });
}

// --- Rights ---

bool TherapistDetailViewModel::isOwnTherapistContext() const
{
    const std::optional<qint64> id = state().therapistId();
    // The id is tested first because two empty optionals compare equal: an unsaved therapist on a
    // device without an active therapist would otherwise count as the user's own page.
    return id && id == activeTherapistId_;
}

bool TherapistDetailViewModel::canManageThisTherapist() const
{
    // The own page can be managed without the general right.
    return permissions_.can(OfficePermission::manageTherapists) || isOwnTherapistContext();
}

bool TherapistDetailViewModel::canEditImage() const
{
    // Unlike managing, the own page alone is not enough: the image right is needed in any case,
    // and the therapist role narrows it further to the own picture.
    return permissions_.can(OfficePermission::editTherapistImage) && (!isTherapistRole_ || isOwnTherapistContext());
}

bool TherapistDetailViewModel::canSeePersonalSections() const
{
    // Only the therapist role is restricted here; a device in another role sees these sections for
    // any therapist.
    return !isTherapistRole_ || isOwnTherapistContext();
}

bool TherapistDetailViewModel::canModerateAbsences() const
{
    return permissions_.can(OfficePermission::manageAbsences);
}

// --- Editing ---

void TherapistDetailViewModel::editTherapist()
{
    // The right is checked only when a therapist is loaded; the form for a new one has nobody to
    // manage yet.
    if (state().therapist.value && !canManageThisTherapist())
        return;
    // This snapshot stays put while live rows keep replacing the one in the state. saveTherapist
    // needs it to tell the user's changes from those made on other devices.
    if (const Therapist* row = state().therapistRow())
        editBase_ = *row;
    update([](TherapistDetailState& s) { s.editMode = true; });
    emit focusRequested(TherapistField::firstName);
}

// Ends edit mode without touching the fields. Typed text remains until
// confirmDiscardUnsavedChanges refills the form or the next live row arrives, which with edit mode
// off overwrites it.
void TherapistDetailViewModel::cancelEditTherapist()
{
    update([](TherapistDetailState& s) { s.editMode = false; });
}

bool TherapistDetailViewModel::hasUnsavedChanges() const
{
    if (!state().therapist.value)
        return false;
    for (TherapistField field : {TherapistField::firstName, TherapistField::lastName, TherapistField::phone,
                                 TherapistField::email, TherapistField::vacationDays}) {
        // Both sides are trimmed because the save trims too, so a trailing space alone, "Anna "
        // against "Anna", is no change.
        if (controller(field)->text().trimmed() != storedText(field).value_or(QString()).trimmed())
            return true;
    }
    return false;
}

void TherapistDetailViewModel::confirmDiscardUnsavedChanges()
{
    // Refills from the newest row in the state, not from the one editing began with, so changes
    // that arrived from other devices meanwhile show up now.
    if (state().therapist.value)
        initializeWithTherapist(*state().therapist.value, false);
    update([](TherapistDetailState& s) { s.editMode = false; });
    toastInfo(u"Änderungen verworfen"_s);
}

void TherapistDetailViewModel::updateGender(std::optional<GenderType> gender)
{
    update([&](TherapistDetailState& s) { s.gender = gender; });
}

void TherapistDetailViewModel::selectName()
{
    // Uses the same slot as the constructor's 300 ms focus request, so the newer subscription
    // replaces the older one.
    focusDelay_ = d_.scheduler->singleShot(0ms, [this] { emit focusRequested(TherapistField::lastName); });
}

void TherapistDetailViewModel::setActiveTab(int index)
{
    activeTab_ = index;
    // activeTab_ is not part of the state, so it needs its own notification. When assignment
    // editing is closed along with the tab change, the state update takes over that job.
    if (state().assignmentEditMode)
        update([](TherapistDetailState& s) { s.assignmentEditMode = false; });
    else
        notifyListeners();
}

void TherapistDetailViewModel::toggleAssignmentEditMode()
{
    update([](TherapistDetailState& s) { s.assignmentEditMode = !s.assignmentEditMode; });
}

// Validates the form, then inserts a new therapist or merges the edits into the stored one,
// depending on whether the state has an id. Validation failures return before isSaving_ is set, so
// the form stays usable.
QCoro::Task<void> TherapistDetailViewModel::saveTherapist()
{
    // No wait lies between this test and setting isSaving_ below, so a second click cannot start a
    // parallel save and insert the therapist twice.
    if (isSaving_)
        co_return;
    const QString firstName = controller(TherapistField::firstName)->text().trimmed();
    if (firstName.isEmpty()) {
        toastInfo(u"Vorname fehlt"_s);
        co_return;
    }
    const QString vacationText = controller(TherapistField::vacationDays)->text().trimmed();
    std::optional<qint64> vacationDays;
    if (!vacationText.isEmpty()) {
        bool ok = false;
        // "28" gives 28, while "12,5" or "abc" clears ok and ends the save with a message. Empty
        // text skips this block and leaves nullopt, which is stored as no value.
        const qint64 parsed = vacationText.toLongLong(&ok);
        if (!ok) {
            toastError(u"Bitte eine gültige Anzahl an Urlaubstagen eingeben."_s);
            co_return;
        }
        vacationDays = parsed;
    }
    // The texts are copied before the first wait, so typing while the save runs does not alter
    // what is written.
    const QString lastName = controller(TherapistField::lastName)->text().trimmed();
    const QString phone = controller(TherapistField::phone)->text().trimmed();
    const QString email = controller(TherapistField::email)->text().trimmed();
    const auto alive = lifeToken();
    isSaving_ = true;
    notifyListeners();
    // A local copy of the pointer keeps the service alive through the waits even if the view model
    // and its d_ are destroyed.
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    try {
        const std::optional<qint64> id = state().therapistId();
        if (!id) {
            const qint64 officeId = co_await d_.officeId();
            if (!alive)
                co_return;
            Therapist row;
            row.firstName = firstName;
            row.lastName = lastName;
            row.phoneNumber = phone;
            row.email = email;
            row.vacationDays = vacationDays;
            row.officeId = officeId;
            // For an unsaved therapist toggleRole and toggleServiceBlock change only the state, so
            // this insert is the first time those choices are written.
            row.roles = encodeRoles(state().roles);
            row.serviceBlockIds = encodeIds(state().assignedServiceBlockIds);
            if (state().gender)
                row.gender = genderTypeName(*state().gender);
            row.color = state().initialColorIndex;
            row.active = true;
            row.deleted = false;
            const std::optional<Therapist> stored = co_await entities->add(std::move(row));
            if (!alive)
                co_return;
            // A row without an id counts as a failure, because later writes and the live stream
            // need the id. The form stays in edit mode with its text, ready for another try.
            if (!stored || !stored->id) {
                toastError(u"Therapeut konnte nicht gespeichert werden."_s);
            } else {
                // Putting the row into the state gives it an id, so the next save takes the update
                // branch instead of inserting again.
                update([&](TherapistDetailState& s) {
                    s.therapist = {TherapistWithDetails{.therapist = *stored}, ++revision_};
                    s.editMode = false;
                });
                // These texts are now the stored ones. Otherwise filled_ would still hold its
                // empty start values, and if editing resumed before the first live row, the
                // filled-in fields would look edited and ignore that row.
                for (TherapistField field : {TherapistField::firstName, TherapistField::lastName, TherapistField::email,
                                             TherapistField::phone, TherapistField::vacationDays})
                    filled_[int(field)] = controller(field)->text();
                toastInfo(u"Therapeut gespeichert: "_s + stored->firstName + u" "_s + stored->lastName);
                followTherapist(*stored->id);
            }
        } else {
            // Edited on top of the row as it was when editing began; the save merges what other devices
            // changed since (untouched fields follow their changes live).
            const Therapist current = *state().therapistRow();
            // The snapshot is used only if it belongs to this row. Without one the live row is the
            // base, so just the differences between the form and the latest data count as edits.
            const Therapist base = editBase_ && editBase_->id == current.id ? *editBase_ : current;
            // Starts as a copy of the base, so columns the form does not show stay equal to it and
            // do not look like changes of the user.
            Therapist row = base;
            row.firstName = firstName;
            row.lastName = lastName;
            row.phoneNumber = phone;
            row.email = email;
            // An emptied field clears the stored value; without a chosen gender the stored one stays.
            row.vacationDays = vacationDays;
            row.roles = encodeRoles(state().roles);
            row.serviceBlockIds = encodeIds(state().assignedServiceBlockIds);
            if (state().gender)
                row.gender = genderTypeName(*state().gender);
            // Takes the name from the base, so the dialog shows the therapist as known before the
            // edit even if the name itself was changed.
            QCoro::Task<SaveResult<Therapist>> saving = saveMergingEdits<Therapist>(
                entities, dialogParent(), d_.resolveEditConflict, base, row,
                MergingSaveTexts{.subject = u"Dieser Therapeut"_s,
                                 .name = (base.firstName + u' ' + base.lastName).trimmed(),
                                 .label = therapistColumnLabel});
            const SaveResult<Therapist> result = co_await saving;
            if (!alive)
                co_return;
            if (result.isStored()) {
                // The snapshot predates this save. Kept, it would make the values just stored look
                // like someone else's changes in a later save.
                editBase_.reset();
                if (result.stored && state().therapist.value) {
                    // Only the row is replaced in a copy of the shown value, which keeps the
                    // details loaded around it until the stream delivers again.
                    TherapistWithDetails shown = *state().therapist.value;
                    shown.therapist = *result.stored;
                    update([&](TherapistDetailState& s) { s.therapist = {std::move(shown), ++revision_}; });
                }
                // Refilling without keeping edits brings merged values from other devices into the
                // fields and resets filled_, so the form starts from the stored row again.
                if (state().therapist.value)
                    initializeWithTherapist(*state().therapist.value, false);
                update([](TherapistDetailState& s) { s.editMode = false; });
                toastInfo(u"Therapeut aktualisiert: "_s + firstName + u" "_s + lastName);
            } else if (result.kind == SaveResult<Therapist>::Kind::conflict) {
                // Edit mode, typed text and snapshot are left in place, so the user can look at
                // the form and save again.
                toastInfo(u"Nicht gespeichert: Der Therapeut wurde auf einem anderen Gerät geändert."_s);
            } else {
                toastError(u"Therapeut konnte nicht gespeichert werden."_s);
            }
        }
    } catch (...) {
        if (alive)
            toastError(u"Speichern fehlgeschlagen. Bitte erneut versuchen."_s);
    }
    if (!alive)
        co_return;
    // Reached after success, conflict and failure alike. The early returns inside the try block
    // happen only once the view model is gone, so they leave no flag behind that would block
    // further saves.
    isSaving_ = false;
    notifyListeners();
}

QCoro::Task<bool> TherapistDetailViewModel::deleteTherapist()
{
    const std::optional<qint64> id = state().therapistId();
    if (!id)
        co_return false;
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const Outcome<bool> removed = co_await outcomeOf(entities->remove<Therapist>(*id));
    // A thrown error and a plain false both count as not deleted.
    const bool done = !removed.error && removed.value.value_or(false);
    // The result is returned even when the page is gone, since the caller still needs it; only the
    // message is skipped.
    if (!alive)
        co_return done;
    if (done)
        toastInfo(u"Therapeut gelöscht."_s);
    else
        toastError(u"Therapeut konnte nicht gelöscht werden."_s);
    co_return done;
}

// Shared ending for writes that report a bool: waits for the task already started by the caller's
// service call and shows one of two texts. An exception and a false result lead to the same
// failure text.
QCoro::Task<void> TherapistDetailViewModel::reportImageWrite(QCoro::Task<bool> write, QString success, QString failure)
{
    const auto alive = lifeToken();
    const Outcome<bool> done = co_await outcomeOf(std::move(write));
    if (!alive)
        co_return;
    !done.error && done.value.value_or(false) ? toastInfo(success) : toastError(failure);
}

QCoro::Task<void> TherapistDetailViewModel::pickAndUploadImage()
{
    const std::optional<qint64> id = state().therapistId();
    if (!id)
        co_return;
    const auto alive = lifeToken();
    const Outcome<std::optional<bool>> picked = co_await outcomeOf(d_.therapists->pickAndUploadImage(*id));
    if (!alive)
        co_return;
    // Three results come out of this: an error becomes false and shows the failure, an empty
    // optional means no picture was chosen, and otherwise the bool says whether the upload worked.
    // The value is dereferenced only when there is no error.
    const std::optional<bool> stored = picked.error ? std::optional<bool>(false) : *picked.value;
    // Nothing picked: the user changed their mind, which needs no word.
    if (!stored)
        co_return;
    *stored ? toastInfo(u"Bild hochgeladen."_s) : toastError(u"Bild konnte nicht hochgeladen werden."_s);
}

QCoro::Task<void> TherapistDetailViewModel::uploadImageFromBytes(QByteArray bytes)
{
    // Without a stored therapist there is no id to attach the picture to, so the call does
    // nothing.
    if (const std::optional<qint64> id = state().therapistId())
        co_await reportImageWrite(d_.therapists->uploadImageFromBytes(*id, std::move(bytes)), u"Bild hochgeladen."_s,
                                  u"Bild konnte nicht hochgeladen werden."_s);
}

QCoro::Task<void> TherapistDetailViewModel::removeImage()
{
    if (const std::optional<qint64> id = state().therapistId())
        co_await reportImageWrite(d_.therapists->removeImage(*id), u"Bild gelöscht."_s, u"Bild konnte nicht gelöscht werden."_s);
}

// --- Roles, service blocks, treatments ---

QCoro::Task<bool> TherapistDetailViewModel::writeTherapistFields(Row fields)
{
    // Updates just the columns named in fields and leaves the shown state alone; the changed row
    // arrives through the therapist stream. Returns false without writing when the therapist is
    // not stored yet. Messages are left to the callers, which word them differently.
    const std::optional<qint64> id = state().therapistId();
    if (!id)
        co_return false;
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const Outcome<bool> written = co_await outcomeOf(entities->updateFields<Therapist>(*id, std::move(fields)));
    co_return !written.error && written.value.value_or(false);
}

QCoro::Task<void> TherapistDetailViewModel::toggleRole(TherapistRole role, bool selected)
{
    // Before the first save anyone filling in the form may choose roles, which are only collected
    // for the insert. Once the therapist is stored, each toggle is written at once and needs the
    // admin role.
    const bool saved = state().therapistId().has_value();
    if (saved && !isAdminRole_)
        co_return;
    // The state changes before the write, so the tick shows without waiting for the backend, and
    // the encoding below reads the new set.
    update([&](TherapistDetailState& s) {
        if (selected)
            s.roles.insert(role);
        else
            s.roles.erase(role);
    });
    if (!saved)
        co_return;
    const auto alive = lifeToken();
    // The column holds the whole set, not the single change: ticking a second role writes both.
    const std::optional<QString> encoded = encodeRoles(state().roles);
    Row fields;
    fields["roles"] = jsonOrNull(encoded);
    const bool written = co_await writeTherapistFields(std::move(fields));
    if (!alive)
        co_return;
    if (!written)
        toastError(u"Rolle konnte nicht gespeichert werden."_s);
    else if (selected)
        toastInfo(u"Rolle zugewiesen: "_s + roleToastLabel(role));
    else
        toastInfo(u"Rollen-Zuweisung aufgehoben: "_s + roleToastLabel(role));
}

QCoro::Task<void> TherapistDetailViewModel::toggleServiceBlock(qint64 serviceBlockId, bool selected)
{
    // Inserting an id already present or erasing an absent one changes nothing in the set, so a
    // repeated toggle does no harm.
    update([&](TherapistDetailState& s) {
        if (selected)
            s.assignedServiceBlockIds.insert(serviceBlockId);
        else
            s.assignedServiceBlockIds.erase(serviceBlockId);
    });
    if (!state().therapistId())
        co_return;
    const auto alive = lifeToken();
    Row fields;
    // Rewrites the complete list of ids, as for roles. Success is silent here and only a failed
    // write shows a message.
    fields["service_block_ids"] = jsonOrNull(encodeIds(state().assignedServiceBlockIds));
    const bool written = co_await writeTherapistFields(std::move(fields));
    if (alive && !written)
        toastError(u"Leistung konnte nicht gespeichert werden."_s);
}

// Treatments are links between two stored rows, not a column of the therapist, so both ids are
// needed and an unsaved therapist cannot collect them as it does roles. The treatment is taken by
// value because its name is still used after the wait.
QCoro::Task<void> TherapistDetailViewModel::onTreatmentToggle(Treatment treatment, bool selected)
{
    const std::optional<qint64> id = state().therapistId();
    if (!id || !treatment.id || !canManageThisTherapist())
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalAssociationService> links = d_.links;
    // Only the chosen branch of the conditional is evaluated, so exactly one of the two tasks is
    // created.
    QCoro::Task<void> write = selected ? links->addAssociation<TherapistTreatment, Therapist, Treatment>(*id, *treatment.id)
                                       : links->removeAssociation<TherapistTreatment, Therapist, Treatment>(*id, *treatment.id);
    const Outcome<void> written = co_await outcomeOf(std::move(write));
    if (!alive)
        co_return;
    if (written.error)
        toastError(u"Behandlung konnte nicht gespeichert werden."_s);
    else if (selected)
        toastInfo(u"Behandlung zugewiesen: "_s + treatment.name);
    else
        toastInfo(u"Behandlungs-Zuweisung aufgehoben: "_s + treatment.name);
}

// --- Colour ---

int TherapistDetailViewModel::getNextAvailableColorIndex(const std::vector<TherapistWithDetails>& existingTherapists)
{
    // Collects the colours in use and returns the first offered one not among them. With 0, 3 and
    // 5 in use the result is 4; without other therapists it is 0. Colours outside the offered list
    // take no place.
    std::set<qint64> used;
    for (const TherapistWithDetails& entry : existingTherapists)
        used.insert(entry.therapist.color);
    for (int index : offeredColorIndices()) {
        if (!used.contains(index))
            return index;
    }
    return 0;
}

QCoro::Task<void> TherapistDetailViewModel::updateColor(QColor color)
{
    const std::optional<qint64> id = state().therapistId();
    // The row stores a position in the palette, not a colour value, so a colour that is not in the
    // palette cannot be saved and the call ends without a write.
    const std::optional<int> index = paletteIndexOf(color);
    if (!id || !isAdminRole_ || !index)
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<TherapistService> therapists = d_.therapists;
    const bool done = co_await therapists->updateTherapistColor(*id, *index);
    if (!alive)
        co_return;
    done ? toastInfo(u"Farbe geändert."_s) : toastError(u"Farbe konnte nicht geändert werden."_s);
}

// --- PIN, calendar feed, activation ---

QCoro::Task<void> TherapistDetailViewModel::setTherapistPin()
{
    const Therapist* row = state().therapistRow();
    // Needs a stored therapist, a widget to show the prompt over, and both PIN functions, which
    // are optional dependencies.
    if (!row || !row->id || !context() || !d_.promptForNewPin || !d_.setTherapistPin)
        co_return;
    // Whatever is needed after the prompt is copied now: row points into the state, which a live
    // update can replace while the dialog is open, and d_ goes away with the view model.
    const qint64 id = *row->id;
    const QString name = row->formattedName();
    // A QPointer turns null when its widget is destroyed, so the tests after each wait also catch
    // a closed page.
    const QPointer<QWidget> shown = dialogParentPointer();
    const auto alive = lifeToken();
    const auto prompt = d_.promptForNewPin;
    const auto store = d_.setTherapistPin;
    const std::optional<QString> pin = co_await prompt(
        shown, u"PIN für "_s + name, u"Wähle einen 4-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s);
    // No PIN means the user cancelled, which ends here without a message.
    if (!alive || !pin || !shown)
        co_return;
    const Outcome<bool> stored = co_await outcomeOf(store(id, *pin));
    if (!alive || !shown)
        co_return;
    if (!stored.error && stored.value.value_or(false))
        toastInfo(u"PIN für "_s + name + u" gespeichert."_s);
    else
        toastError(u"PIN konnte nicht gespeichert werden."_s);
}

QString TherapistDetailViewModel::newCalendarFeedToken()
{
    auto uuidText = [](bool dashes) {
        std::array<quint32, 4> words{};
        // Four 32-bit words give the 16 bytes of one UUID, drawn from the operating system's
        // source because the token alone opens the feed link.
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
        // Keeps the low four bits and sets the high ones to 4: 0xA7 becomes 0x47, so the 13th hex
        // digit is 4.
        bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4
        // Keeps the low six bits and sets the top two to 10: 0xE5 becomes 0xA5, so the 17th hex
        // digit is 8, 9, a or b.
        bytes[8] = char((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
        const QString hex = QString::fromLatin1(bytes.toHex());
        if (!dashes)
            return hex;
        // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12; with four dashes that makes 36
        // characters.
        return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
    };
    // Two independent draws, 68 characters in total. Each has 122 random bits left after the fixed
    // version and variant bits, so 244 together.
    return uuidText(true) + uuidText(false);
}

QCoro::Task<void> TherapistDetailViewModel::generateCalendarFeedToken()
{
    if (!state().therapistId())
        co_return;
    const auto alive = lifeToken();
    Row fields;
    // Replaces a token the row may already hold, so calendarFeedUrl() gives a different link once
    // the new row arrives. That row also makes applyTherapist check the new link.
    fields["calendar_feed_token"] = newCalendarFeedToken().toStdString();
    const bool written = co_await writeTherapistFields(std::move(fields));
    if (!alive)
        co_return;
    written ? toastInfo(u"Kalender-Feed-Link erstellt."_s) : toastError(u"Feed-Link konnte nicht erstellt werden."_s);
}

QCoro::Task<void> TherapistDetailViewModel::disableCalendarFeed()
{
    if (!state().therapistId())
        co_return;
    const auto alive = lifeToken();
    Row fields;
    // The next live row comes without a token, which lets applyTherapist forget the checked one
    // and clear a shown feed error.
    fields["calendar_feed_token"] = nullptr;
    const bool written = co_await writeTherapistFields(std::move(fields));
    if (alive && written)
        toastInfo(u"Kalender-Feed deaktiviert."_s);
}

// Builds the link from the row in the state, or gives nullopt without a token or a backend. Tokens
// from newCalendarFeedToken() consist of hex digits and dashes, so they need no escaping in the
// query.
std::optional<QString> TherapistDetailViewModel::calendarFeedUrl() const
{
    const Therapist* row = state().therapistRow();
    if (!row || !row->calendarFeedToken || row->calendarFeedToken->isEmpty() || !d_.backend)
        return std::nullopt;
    return d_.backend->functionUrl(u"calendar_feed/Lumrik-Termine.ics"_s) + u"?token="_s + *row->calendarFeedToken;
}

// Started detached by applyTherapist, so nobody waits for it and its only result is
// calendarFeedError in the state. The token is taken by value because it is compared again after
// the download.
QCoro::Task<void> TherapistDetailViewModel::checkCalendarFeed(QString token)
{
    const std::optional<QString> url = calendarFeedUrl();
    if (!url)
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<BackendClient> backend = d_.backend;
    std::optional<QString> error;
    try {
        // The downloaded content is ignored; what matters is whether the call throws.
        co_await backend->downloadUrl(*url);
    } catch (const BackendError& failure) {
        // Caught before the general handler so that the backend's own message reaches the user;
        // other exceptions get a fixed text.
        error = failure.message();
    } catch (const std::exception&) {
        error = u"Der Kalender-Feed ist nicht erreichbar."_s;
    }
    // The token may have been replaced or removed during the download. An outdated result must not
    // put an error on the new link.
    if (!alive || checkedFeedToken_ != token)
        co_return;
    // Works in both directions: a successful check leaves error empty and so clears an earlier
    // message.
    if (error != state().calendarFeedError)
        update([&](TherapistDetailState& s) { s.calendarFeedError = error; });
}

QCoro::Task<void> TherapistDetailViewModel::toggleActive()
{
    const Therapist* row = state().therapistRow();
    if (!row || !row->id)
        co_return;
    Row fields;
    // Read before the wait, while the pointer into the state is still valid. The switch on the
    // page follows when the live row arrives, since the state is not changed here.
    fields["active"] = !row->active;
    co_await writeTherapistFields(std::move(fields));
}

// --- Toasts ---

void TherapistDetailViewModel::toastInfo(const QString& message)
{
    toastService().logInfo(context(), message);
}

void TherapistDetailViewModel::toastError(const QString& message)
{
    toastService().logError(context(), message);
}

} // namespace therapist_detail
