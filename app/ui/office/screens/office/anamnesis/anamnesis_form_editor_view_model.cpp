/*
 * Holds the editing state of an anamnesis form and stores it. The setters pass their change
 * through update, and the page redraws from the resulting state. Saving checks the form, looks for
 * another form that is already the default for the same appointment type, asks before taking that
 * default over, and then adds or updates the row. Since the save waits several times, it works on
 * a copy of the state and checks after each wait whether the view model is still alive.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_view_model.h"

#include <vector>

#include "app/data/entities/appointment_type.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// Used when the dependencies bring no question of their own. Closing the dialog without an answer
// counts as no.
QCoro::Task<bool> askWithAlert(QWidget* context, QString message)
{
    QCoro::Task<std::optional<bool>> dialog = DialogAlert::show(
        context, {.title = u"Standard ersetzen"_s, .message = message, .maxWidth = 380, .primaryLabel = u"Speichern"_s});
    const std::optional<bool> answer = co_await dialog;
    co_return answer.value_or(false);
}

} // namespace

// The base class is initialized before dependencies_, so the toast service is read before the
// dependencies are moved from.
AnamnesisFormEditorViewModel::AnamnesisFormEditorViewModel(Dependencies dependencies,
                                                           std::optional<AnamnesisForm> form, QObject* parent)
    : StateViewModel<AnamnesisFormEditorModel>(AnamnesisFormEditorModel::start(form), dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
    if (!dependencies_.askReplace)
        dependencies_.askReplace = askWithAlert;
}

AnamnesisFormEditorViewModel::~AnamnesisFormEditorViewModel() = default;

const Clock& AnamnesisFormEditorViewModel::clock() const
{
    return dependencies_.clock ? *dependencies_.clock : Clock::system();
}

void AnamnesisFormEditorViewModel::setName(const QString& name)
{
    // Render writes the name back into the text controller; ignoring an equal name keeps that from
    // setting off another update.
    if (name != state().name)
        update([&](AnamnesisFormEditorModel& m) { m.name = name; });
}

void AnamnesisFormEditorViewModel::setShowComplaints(bool on)
{
    update([on](AnamnesisFormEditorModel& m) { m.showComplaints = on; });
}

void AnamnesisFormEditorViewModel::setDefaultType(const std::optional<QString>& type)
{
    update([&](AnamnesisFormEditorModel& m) { m.defaultType = type; });
}

// Shared path of the field setters. The change is applied to a copy and stored only if the copy
// then differs, so setting an equal value causes no redraw. An index outside the list is ignored,
// which covers the -1 the page passes for a draft that no longer exists.
void AnamnesisFormEditorViewModel::updateDraft(int index, const std::function<void(AnamnesisFieldDraft&)>& change)
{
    if (index < 0 || index >= state().drafts.size())
        return;
    AnamnesisFieldDraft draft = state().drafts[index];
    change(draft);
    if (draft == state().drafts[index])
        return;
    update([&](AnamnesisFormEditorModel& m) { m.drafts[index] = draft; });
}

void AnamnesisFormEditorViewModel::setLabel(int index, const QString& label)
{
    updateDraft(index, [&](AnamnesisFieldDraft& d) { d.label = label; });
}

void AnamnesisFormEditorViewModel::setType(int index, std::optional<AnamnesisFieldType> type)
{
    // A cleared selection falls back to text. The options stay in the draft, so they reappear when
    // the type is switched back.
    updateDraft(index, [&](AnamnesisFieldDraft& d) { d.type = type.value_or(AnamnesisFieldType::text); });
}

void AnamnesisFormEditorViewModel::setRequired(int index, bool on)
{
    updateDraft(index, [on](AnamnesisFieldDraft& d) { d.required = on; });
}

void AnamnesisFormEditorViewModel::setOptions(int index, const QString& options)
{
    updateDraft(index, [&](AnamnesisFieldDraft& d) { d.options = options; });
}

void AnamnesisFormEditorViewModel::setGroup(int index, const QString& group)
{
    updateDraft(index, [&](AnamnesisFieldDraft& d) { d.group = group; });
}

void AnamnesisFormEditorViewModel::addField()
{
    update([this](AnamnesisFormEditorModel& m) { m.addField(clock()); });
}

void AnamnesisFormEditorViewModel::move(int index, int delta)
{
    update([&](AnamnesisFormEditorModel& m) { m.move(index, delta); });
}

void AnamnesisFormEditorViewModel::removeField(int index)
{
    update([&](AnamnesisFormEditorModel& m) { m.removeField(index); });
}

void AnamnesisFormEditorViewModel::clearImportNotes()
{
    update([](AnamnesisFormEditorModel& m) { m.importNotes.clear(); });
}

void AnamnesisFormEditorViewModel::applyImport(const QList<AnamnesisFormField>& fields, const QStringList& skipped)
{
    update([&](AnamnesisFormEditorModel& m) { m.appendImported(fields, skipped); });
    // Counts only the fields taken over; the skipped ones appear as notes.
    toastService().logInfo(dialogParent(), AnamnesisFormEditorModel::importedText(int(fields.size())));
}

// Reads the state at the moment of the call: the number of drafts plus the position makes up the
// end of the id, so the import must be applied after its ids are made.
QString AnamnesisFormEditorViewModel::importedFieldId(int index) const
{
    return state().newFieldId(clock(), index);
}

// An appointment type that is not among the known ones is shown by its stored value, since the
// label starts out as that value.
QString AnamnesisFormEditorViewModel::replaceMessage(const QString& type, const QString& otherName)
{
    QString label = type;
    for (AppointmentType known :
         {AppointmentType::physiotherapie, AppointmentType::sporttherapie, AppointmentType::heilpraktiker}) {
        if (dbValue(known) == type)
            label = ::label(known);
    }
    return u"\""_s + label + u"\" ist bereits Standard für den Bogen \""_s + otherName
           + u"\". Beim Speichern wird der Standard dort entfernt."_s;
}

// Returns true only when the row was stored. A call during a running save returns false at once,
// so a double click cannot add a new form twice.
QCoro::Task<bool> AnamnesisFormEditorViewModel::save()
{
    if (isBusy())
        co_return false;
    // A copy, so that edits made while the save waits don't mix into the row being written.
    const AnamnesisFormEditorModel model = state();
    const auto problem = model.saveProblem();
    if (problem == AnamnesisFormEditorModel::SaveProblem::noName) {
        toastService().logBlocked(dialogParent(), AnamnesisFormEditorModel::saveProblemText(problem));
        co_return false;
    }
    if (problem != AnamnesisFormEditorModel::SaveProblem::none) {
        toastService().logError(dialogParent(), AnamnesisFormEditorModel::saveProblemText(problem));
        co_return false;
    }
    // To be checked after each wait before any member is used. If the view model is gone, the save
    // ends without a toast and without resetting the busy state.
    const LifeGuard::Token alive = lifeToken();
    setBusy(true);
    bool stored = false;
    try {
        std::optional<AnamnesisForm> conflict;
        if (model.defaultType) {
            QCoro::Task<std::vector<AnamnesisForm>> reading = dependencies_.entities->getAll<AnamnesisForm>();
            const std::vector<AnamnesisForm> forms = co_await reading;
            if (!alive)
                co_return false;
            // Empty for a new form, so no row is taken for the form itself. When editing form 4
            // while forms 4 and 9 have the same default type, 4 is skipped and 9 is the conflict.
            const std::optional<qint64> ownId = model.form ? model.form->id : std::nullopt;
            for (const AnamnesisForm& other : forms) {
                if (!other.deleted && !(ownId && other.id == ownId) && other.defaultForType == model.defaultType) {
                    conflict = other;
                    break;
                }
            }
            if (conflict) {
                QCoro::Task<bool> asking =
                    dependencies_.askReplace(dialogParent(), replaceMessage(*model.defaultType, conflict->name));
                const bool confirmed = co_await asking;
                if (!alive)
                    co_return false;
                // Declining stores nothing and shows no message; the busy state is released so
                // that the user can change the type and save again.
                if (!confirmed) {
                    setBusy(false);
                    co_return false;
                }
            }
        }
        QCoro::Task<qint64> officeReading = dependencies_.office->getOfficeId();
        const qint64 officeId = co_await officeReading;
        if (!alive)
            co_return false;
        const DateTime now = DateTime::now(clock());
        if (conflict) {
            // The explicit clear value sets the default to none; a field left out of the list
            // keeps its value.
            AnamnesisForm cleared = conflict->copyWith(now, {.defaultForType = Clearable<QString>(clear)});
            try {
                QCoro::Task<bool> clearing = dependencies_.entities->update<AnamnesisForm>(std::move(cleared));
                co_await clearing;
            } catch (...) {
                // An exception here is only logged, and the user's own form is still saved.
                devLog(u"⚠️ Standard des anderen Bogens nicht entfernt: "_s + describeError(std::current_exception()));
            }
            if (!alive)
                co_return false;
        }
        const QString fields = AnamnesisFormField::encode(model.collectFields());
        if (!model.form) {
            AnamnesisForm row;
            row.officeId = officeId;
            row.name = model.name.trimmed();
            row.fields = fields;
            row.showComplaints = model.showComplaints;
            row.defaultForType = model.defaultType;
            row.createdAt = now;
            row.updatedAt = now;
            row.deleted = false;
            QCoro::Task<std::optional<AnamnesisForm>> adding = dependencies_.entities->add<AnamnesisForm>(std::move(row));
            const std::optional<AnamnesisForm> added = co_await adding;
            if (!alive)
                co_return false;
            // An add that returns no row counts as a failed save, though nothing was thrown.
            stored = added.has_value();
        } else {
            // Starts from the loaded form, so values not listed here are carried over. An empty
            // default type must be passed as an explicit clear, or the old default would remain.
            AnamnesisForm row = model.form->copyWith(now, {.fields = fields,
                                                          .name = model.name.trimmed(),
                                                          .officeId = officeId,
                                                          .showComplaints = model.showComplaints,
                                                          .defaultForType = model.defaultType
                                                                                ? Clearable<QString>(*model.defaultType)
                                                                                : Clearable<QString>(clear)});
            QCoro::Task<bool> updating = dependencies_.entities->update<AnamnesisForm>(std::move(row));
            stored = co_await updating;
            if (!alive)
                co_return false;
        }
    } catch (...) {
        // Errors that arrive after the page is gone are dropped, because the toast below needs the
        // view model.
        if (!alive)
            co_return false;
        devLog(u"❌ Anamnesebogen speichern: "_s + describeError(std::current_exception()));
        stored = false;
    }
    if (stored)
        toastService().logInfo(dialogParent(), u"Anamnesebogen gespeichert."_s);
    else
        toastService().logError(dialogParent(), u"Bogen konnte nicht gespeichert werden."_s);
    setBusy(false);
    co_return stored;
}
