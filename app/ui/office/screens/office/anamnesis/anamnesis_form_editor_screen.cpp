/*
 * Shows one anamnesis form for editing and keeps the widgets in step with the view model. Input
 * goes one way: widget callbacks call the view model, its change signal runs render, and render
 * writes the state back into the widgets. Field forms live in a map by draft id, and
 * arrangeSections moves them between cards only when grouping, order or titles change. Saving,
 * removing, importing and previewing are coroutines started from buttons; those that touch the
 * page after a wait first check a life token, which the destructor expires.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_screen.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/entities/appointment_type.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_field_editor.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_import_info_box.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSaveIcon{0xE161};    // save
constexpr Symbol kPreviewIcon{0xE8F4}; // visibility
constexpr Symbol kImportIcon{0xE2C6};  // upload
constexpr Symbol kAddIcon{0xE145};     // add
// Stands for "no default" inside the drop-down, whose values are plain strings; the model holds an
// empty optional instead. Both directions are converted in this file.
const QString kNoDefault = u"none"_s;

QString typeLabel(const QString& value)
{
    // Tested first, because the placeholder is no appointment type and must not reach the
    // conversion below.
    if (value == kNoDefault)
        return u"Kein Standard"_s;
    return label(appointmentTypeFromValue(value));
}

Section::Options lightSection(const QString& title)
{
    Section::Options options;
    options.title = title;
    options.dark = false;
    options.padding = QMargins(16, 16, 16, 16);
    return options;
}

QWidget* fieldDivider()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    // Without this the palette's window colour would not be painted and the line would stay
    // invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeHelpers::withAlpha(ThemeHelpers::onSurface(), 36));
    line->setPalette(palette);
    return line;
}

} // namespace

QString AnamnesisFormEditorScreen::titleFor(const std::optional<AnamnesisForm>& form)
{
    return form ? u"Anamnesebogen bearbeiten"_s : u"Neuer Anamnesebogen"_s;
}

// A stored form with id 7 gives "anamnesis_form_7"; a new form, or one without an id, gives
// "anamnesis_form_null". The constructor uses the same text as the frame's registration id.
QString AnamnesisFormEditorScreen::heroTagFor(const std::optional<AnamnesisForm>& form)
{
    return u"anamnesis_form_"_s + (form && form->id ? QString::number(*form->id) : u"null"_s);
}

// Builds the fixed parts of the page once; what depends on the drafts is left to render. The name
// controller can read viewModel_ in the initializer list because viewModel_ is declared before it,
// and members are initialized in order of declaration.
AnamnesisFormEditorScreen::AnamnesisFormEditorScreen(std::shared_ptr<AnamnesisFormEditorViewModel> viewModel,
                                                     Services services, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), services_(std::move(services)),
      nameText_(std::make_shared<TextController>(viewModel_->state().name))
{
    setObjectName(u"AnamnesisFormEditorScreen"_s);
    viewModel_->setDialogParent(this);
    const AnamnesisFormEditorModel& s = viewModel_->state();
    // The callbacks below hold this shared pointer, so the view model exists as long as one of
    // them does.
    const std::shared_ptr<AnamnesisFormEditorViewModel> vm = viewModel_;

    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(16);

    // The head card.
    auto* headBody = new QWidget;
    headColumn_ = new QVBoxLayout(headBody);
    headColumn_->setContentsMargins(0, 0, 0, 0);
    headColumn_->setSpacing(8);
    auto* headRow = new QHBoxLayout;
    headRow->setSpacing(16);
    name_ = new FieldInput({.controller = nameText_, .label = u"Name des Bogens"_s});
    name_->setObjectName(u"Name des Bogens"_s);
    headRow->addWidget(name_, 2);
    FieldDropDown<QString>::Options typeOptions;
    typeOptions.label = u"Standard für Termintyp"_s;
    typeOptions.items = {kNoDefault, dbValue(AppointmentType::physiotherapie), dbValue(AppointmentType::sporttherapie),
                         dbValue(AppointmentType::heilpraktiker)};
    typeOptions.value = s.defaultType.value_or(kNoDefault);
    typeOptions.itemLabel = typeLabel;
    typeOptions.onChanged = [vm](const QString& value) {
        vm->setDefaultType(value == kNoDefault ? std::nullopt : std::optional<QString>(value));
    };
    defaultType_ = new FieldDropDown<QString>(std::move(typeOptions));
    defaultType_->setObjectName(u"Standard für Termintyp"_s);
    headRow->addWidget(defaultType_, 1);
    headRow->addWidget(new TextBodyMedium(u"Beschwerden anzeigen"_s, TextOptions{.dark = true}), 0, Qt::AlignVCenter);
    complaints_ = new SwitchDefault(s.showComplaints, [vm](bool on) { vm->setShowComplaints(on); });
    complaints_->setObjectName(u"Beschwerden anzeigen"_s);
    complaints_->setAccessibleName(u"Beschwerden anzeigen"_s);
    headRow->addWidget(complaints_, 0, Qt::AlignVCenter);
    headColumn_->addLayout(headRow);
    head_ = new Section(headBody, lightSection(s.headTitle()));
    column_->addWidget(head_);
    connect(nameText_.get(), &TextController::textChanged, this, [vm](const QString& text) { vm->setName(text); });

    // Optional: without the factory the pointer stays null and render skips it.
    if (services_.makeComplaintsPreview) {
        complaintsPreview_ = services_.makeComplaintsPreview();
        column_->addWidget(complaintsPreview_);
    }

    sectionsHost_ = new QWidget;
    sectionsColumn_ = new QVBoxLayout(sectionsHost_);
    sectionsColumn_->setContentsMargins(0, 0, 0, 0);
    sectionsColumn_->setSpacing(16);
    column_->addWidget(sectionsHost_);

    auto* add = new ButtonPrimary(u"Feld erstellen"_s, {.onPressed = [vm] { vm->addField(); }, .icon = kAddIcon});
    add->setObjectName(u"Feld erstellen"_s);
    add->setFullWidth();
    column_->addWidget(add);
    column_->addSpacing(16);
    column_->addStretch(1);

    DetailScreen::Options options;
    options.registrationId = heroTagFor(s.form);
    if (s.form)
        options.subtitle = s.form->name;
    // These actions capture the page itself, so they check the token before using it. Each
    // coroutine is detached because a button press has nobody to await it.
    const LifeGuard::Token alive = life_.token();
    options.primary = {u"Speichern"_s, [this, alive] { if (alive) detach(handleSave()); }, kSaveIcon, {}};
    options.a = {u"Vorschau"_s, [this, alive] { if (alive) detach(showPreview()); }, kPreviewIcon, {}};
    options.b = {u"Bogen importieren"_s, [this, alive] { if (alive) detach(importForm()); }, kImportIcon, {}};
    frame_ = new DetailScreen(heroTagFor(s.form), titleFor(s.form), content, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // Connected before the first render, which is called by hand because the initial state sends
    // no change signal; it creates the field forms and cards.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &AnamnesisFormEditorScreen::render);
    render();
}

// The order matters: the token expires first, so a coroutine resumed later sees that the page is
// gone. The signal is cut before dispose, so that no change can call render on a page being
// destroyed.
AnamnesisFormEditorScreen::~AnamnesisFormEditorScreen()
{
    life_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

// Linear search by id; -1 when the draft no longer exists, which callers must expect after a
// removal.
int AnamnesisFormEditorScreen::indexOf(const QString& draftId) const
{
    const QList<AnamnesisFieldDraft>& drafts = viewModel_->state().drafts;
    for (int i = 0; i < drafts.size(); ++i) {
        if (drafts[i].id == draftId)
            return i;
    }
    return -1;
}

// Null for an index outside the drafts, and also for a draft whose form has not been built by
// render yet.
AnamnesisFieldEditor* AnamnesisFormEditorScreen::fieldEditor(int index) const
{
    const QList<AnamnesisFieldDraft>& drafts = viewModel_->state().drafts;
    if (index < 0 || index >= drafts.size())
        return nullptr;
    const auto found = editors_.find(drafts[index].id);
    return found == editors_.end() ? nullptr : found->second;
}

// The draft must be in the state, because its index is used unchecked below. The form comes back
// without a parent; arrangeSections puts it into a card.
AnamnesisFieldEditor* AnamnesisFormEditorScreen::makeEditor(const QString& draftId)
{
    const std::shared_ptr<AnamnesisFormEditorViewModel> vm = viewModel_;
    // Each callback finds its draft by id: moves change the index.
    const auto at = [this, draftId] { return indexOf(draftId); };
    const LifeGuard::Token alive = life_.token();
    AnamnesisFieldEditor::Callbacks callbacks{
        .onLabel = [vm, at](const QString& text) { vm->setLabel(at(), text); },
        .onType = [vm, at](std::optional<AnamnesisFieldType> type) { vm->setType(at(), type); },
        .onRequired = [vm, at](bool on) { vm->setRequired(at(), on); },
        .onOptions = [vm, at](const QString& text) { vm->setOptions(at(), text); },
        .onGroup = [vm, at](const QString& text) { vm->setGroup(at(), text); },
        .onUp = [vm, at] { vm->move(at(), -1); },
        .onDown = [vm, at] { vm->move(at(), +1); },
        .onRemove = [this, alive, at] {
            if (alive)
                detach(confirmRemove(at()));
        }};
    const int index = indexOf(draftId);
    const QList<AnamnesisFieldDraft>& drafts = viewModel_->state().drafts;
    // The two flags say whether the draft is first and whether it is last: of three drafts, index
    // 2 gives false and true, a single draft gives true and true.
    return new AnamnesisFieldEditor({drafts[index], index == 0, index == drafts.size() - 1}, std::move(callbacks));
}

// Brings the widgets in line with the state after a change. Most parts are compared first and
// touched only when they differ, so a keystroke in one field doesn't rebuild the others. The field
// forms must be matched to the drafts before arrangeSections runs, which looks up a form for each
// draft id.
void AnamnesisFormEditorScreen::render()
{
    const AnamnesisFormEditorModel& s = viewModel_->state();
    nameText_->setText(s.name);
    if (head_->titleLabel() && head_->titleLabel()->text() != s.headTitle())
        head_->titleLabel()->setText(s.headTitle());
    const QString typeValue = s.defaultType.value_or(kNoDefault);
    if (defaultType_->options().value != typeValue) {
        auto options = defaultType_->options();
        options.value = typeValue;
        defaultType_->update(std::move(options));
    }
    if (complaints_->value() != s.showComplaints)
        complaints_->setValue(s.showComplaints);
    if (complaintsPreview_)
        complaintsPreview_->setVisible(s.showComplaints);

    // The box is rebuilt only when the notes differ from those last shown; empty notes leave no
    // box and a null pointer.
    if (s.importNotes != shownNotes_) {
        shownNotes_ = s.importNotes;
        delete infoBox_;
        infoBox_ = nullptr;
        if (!s.importNotes.isEmpty()) {
            const std::shared_ptr<AnamnesisFormEditorViewModel> vm = viewModel_;
            infoBox_ = new AnamnesisImportInfoBox(s.importNotes, [vm] { vm->clearImportNotes(); });
            headColumn_->addWidget(infoBox_);
        }
    }

    // Forms of removed drafts go; new drafts get one; every form shows its draft.
    for (auto it = editors_.begin(); it != editors_.end();) {
        // Taking the form out of the map also keeps arrangeSections from moving it into a new
        // card. Since erase returns the next entry, the iterator advances only in the other
        // branch.
        if (indexOf(it->first) < 0) {
            it->second->hide();
            it->second->deleteLater();
            it = editors_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < s.drafts.size(); ++i) {
        const AnamnesisFieldDraft& draft = s.drafts[i];
        auto found = editors_.find(draft.id);
        if (found == editors_.end()) {
            // A new form already starts with the draft's values and flags, so the update below is
            // skipped.
            editors_[draft.id] = makeEditor(draft.id);
            continue;
        }
        // Needed for untouched drafts too, because their position flags can change: when a fourth
        // draft is added, the one at index 2 is no longer last.
        found->second->setValues({draft, i == 0, i == s.drafts.size() - 1});
    }
    arrangeSections();
}

// Computes the wanted cards as title plus draft ids and rebuilds them only if that differs from
// the last arrangement. Drafts a and b in group "X" followed by c without group give ("X", [a, b])
// and ("Fragen", [c]). Typing a label leaves this unchanged and returns early; typing in a group
// field can change it.
void AnamnesisFormEditorScreen::arrangeSections()
{
    const AnamnesisFormEditorModel& s = viewModel_->state();
    QList<QPair<QString, QStringList>> wanted;
    for (const QList<int>& run : s.groupDraftIndexes()) {
        QStringList ids;
        for (int index : run)
            ids << s.drafts[index].id;
        wanted.append({AnamnesisFormEditorModel::groupTitle(s.drafts[run.front()]), ids});
    }
    if (wanted == arrangement_)
        return;
    arrangement_ = wanted;

    // Re-parenting takes the focus away; it goes back to the same input afterwards.
    QPointer<QWidget> focused = QApplication::focusWidget();
    const bool focusInside = focused && sectionsHost_->isAncestorOf(focused);
    // The forms must leave the old cards first: deleting a card deletes its child widgets, and
    // editors_ would be left with dangling pointers.
    for (auto& [id, editor] : editors_)
        editor->setParent(sectionsHost_);
    for (Section* section : sections_)
        delete section;
    sections_.clear();
    for (const auto& [title, ids] : wanted) {
        auto* body = new QWidget;
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(8);
        for (int i = 0; i < ids.size(); ++i) {
            if (i > 0)
                bodyColumn->addWidget(fieldDivider());
            AnamnesisFieldEditor* editor = editors_.at(ids[i]);
            bodyColumn->addWidget(editor);
            // setParent hides a widget, so a form that was moved has to be shown again explicitly.
            editor->show();
        }
        auto* section = new Section(body, lightSection(title));
        section->setObjectName(u"anamnesisGroup"_s);
        sectionsColumn_->addWidget(section);
        sections_.append(section);
    }
    if (focusInside && focused) {
        focused->setFocus(Qt::OtherFocusReason);
    }
}

// Leaves the page open unless the form was stored; a blocked, declined or failed save returns
// false. The local shared pointer keeps the view model in existence while the save is pending,
// even if the page is closed meanwhile.
QCoro::Task<void> AnamnesisFormEditorScreen::handleSave()
{
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<AnamnesisFormEditorViewModel> vm = viewModel_;
    QCoro::Task<bool> saving = vm->save();
    const bool saved = co_await saving;
    if (saved && alive)
        close();
}

QCoro::Task<void> AnamnesisFormEditorScreen::confirmRemove(int index)
{
    if (index < 0 || index >= viewModel_->state().drafts.size())
        co_return;
    const LifeGuard::Token alive = life_.token();
    // Remembers the id rather than the index, which may be out of date once the dialog is
    // answered. If the draft moves from index 2 to 1 in between, indexOf below yields 1.
    const QString id = viewModel_->state().drafts[index].id;
    QCoro::Task<std::optional<bool>> asking =
        DialogAlert::show(this, {.title = u"Feld löschen"_s,
                                 .message = u"Dieses Feld wirklich löschen?"_s,
                                 .maxWidth = 380,
                                 .primaryLabel = u"Löschen"_s,
                                 .cancelLabel = u"Abbrechen"_s,
                                 .destructive = true});
    const std::optional<bool> answer = co_await asking;
    // A dialog closed without an answer counts as no.
    if (!alive || !answer.value_or(false))
        co_return;
    viewModel_->removeField(indexOf(id));
}

QCoro::Task<void> AnamnesisFormEditorScreen::importForm()
{
    if (!services_.openImport)
        co_return;
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<AnamnesisFormEditorViewModel> vm = viewModel_;
    // The number is the position within the import. With three drafts in the state, positions 0
    // and 1 get ids ending in "_3" and "_4", so they differ from each other even at the same clock
    // reading.
    AnamnesisFormImportHelper::IdFor idFor = [vm](int index) { return vm->importedFieldId(index); };
    QCoro::Task<std::optional<AnamnesisFormImportResult>> importing =
        services_.openImport(this, std::move(idFor), vm->state().showComplaints);
    const std::optional<AnamnesisFormImportResult> result = co_await importing;
    // No result means the dialog was closed without importing; the drafts then stay as they are.
    if (!alive || !result)
        co_return;
    vm->applyImport(result->fields, result->skipped);
}

QCoro::Task<void> AnamnesisFormEditorScreen::showPreview()
{
    if (!services_.openPreview)
        co_return;
    const AnamnesisFormEditorModel& s = viewModel_->state();
    // Hands over values, not the state itself, so later edits don't reach an open preview.
    // collectFields drops drafts without a label, so they are missing here just as in the stored
    // form.
    QCoro::Task<void> showing = services_.openPreview(this, s.name.trimmed(), s.collectFields(), s.showComplaints);
    co_await showing;
}

// A close callback in the services takes precedence over the router, so the page can also be used
// where no route exists.
void AnamnesisFormEditorScreen::close()
{
    if (services_.close) {
        services_.close();
        return;
    }
    try {
        routerOf(this).maybePop();
    } catch (...) {
        // Not on a route: nothing to close.
    }
}
