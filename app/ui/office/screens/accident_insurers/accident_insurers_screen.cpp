/*
 * Lists the insurers in a searchable table and starts creating, editing, deleting and the
 * catalogue import. When the view model signals a change, render copies its filtered list into
 * shown_; the columns are built over that list and a row tap looks its insurer up there by index.
 * Taps and buttons start detached coroutines, so no handler waits for a dialog or a save. The
 * destructor disposes the view model, so it must not be shared with another screen.
 */
#include "app/ui/office/screens/accident_insurers/accident_insurers_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/office/screens/accident_insurers/accident_insurer_dialog.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCatalogIcon{0xE2C0};  // cloud download
constexpr Symbol kInsurersIcon{0xE8E8}; // verified user
// Room below the last row that the floating button may cover.
constexpr int kFloatingButtonRoom = 80;

QString orEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

} // namespace

AccidentInsurersScreen::AccidentInsurersScreen(std::shared_ptr<AccidentInsurersViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"AccidentInsurersScreen"_s);
    viewModel_->setDialogParent(this);
    AccidentInsurersViewModel* vm = viewModel_.get();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(16);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    search_ = new FieldOutlinedSearch({.controller = vm->searchController()});
    top->addWidget(search_, 1);
    catalog_ = new ButtonOutlined(u"Katalog nachladen"_s, {.onPressed = [vm] { detach(vm->importCatalog()); }, .icon = kCatalogIcon});
    top->addWidget(catalog_);
    column->addLayout(top);

    // The button keeps its own copy of the insurer, so it asks about the one it was drawn for even
    // if shown_ has been replaced since. The QPointer turns null when the screen is destroyed, and
    // a late click then does nothing.
    const auto deleteCell = [this](const AccidentInsurer& insurer, int) {
        QPointer<AccidentInsurersScreen> self(this);
        return CatalogueCells::deleteAction([self, insurer] {
            if (self)
                detach(self->confirmDelete(insurer));
        });
    };
    TableColumns columns{
        CatalogueCells::over(TableColumn{.title = u"Name"_s, .flex = 3}, shown_,
                             [](const AccidentInsurer& insurer, int) { return CatalogueCells::text(insurer.name); }),
        CatalogueCells::over(TableColumn{.title = u"IK"_s, .flex = 1}, shown_,
                             [](const AccidentInsurer& insurer, int) { return CatalogueCells::text(orEmpty(insurer.ik)); }),
        CatalogueCells::over(TableColumn{.title = u"Ort"_s, .flex = 1}, shown_,
                             [](const AccidentInsurer& insurer, int) { return CatalogueCells::text(orEmpty(insurer.city)); }),
        // The kit draws icon buttons in a column of fixed width; a share of the width would shift the header.
        CatalogueCells::over(TableColumn{.width = CatalogueCells::kActionWidth}, shown_, deleteCell),
    };
    table_ = new CatalogueTable({.columns = std::move(columns),
                                 .onRowTap =
                                     [this](int row) {
                                         // Rows outside the current list are ignored. openEditor
                                         // takes the insurer by value, so a render that replaces
                                         // shown_ leaves the open dialog's record intact.
                                         if (row >= 0 && row < int(shown_.size()))
                                             detach(openEditor(shown_[std::size_t(row)]));
                                     },
                                 .emptyText = kEmptyText,
                                 .emptyIcon = kInsurersIcon,
                                 .bottomPadding = kFloatingButtonRoom});
    column->addWidget(table_, 1);

    auto* overlay = new FloatingActionOverlay(content, {.label = u"Berufsgenossenschaft erstellen"_s,
                                                        .icon = Symbols::add,
                                                        .onPressed = [this] { detach(openEditor(std::nullopt)); }});
    create_ = overlay->action();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(overlay);

    // The signal reports only later changes, so the first fill needs the direct call, made once
    // the table exists.
    connect(vm, &ViewModelBase::changed, this, &AccidentInsurersScreen::render);
    render();
}

AccidentInsurersScreen::~AccidentInsurersScreen()
{
    // Disconnecting comes first: a change signalled during dispose would otherwise call render on
    // a screen that is being torn down.
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

void AccidentInsurersScreen::render()
{
    // The list is replaced before the table learns the new row count, so that a row index below
    // that count finds its insurer in shown_.
    shown_ = viewModel_->filtered();
    table_->showRows(int(shown_.size()), kEmptyText);
}

QCoro::Task<void> AccidentInsurersScreen::openEditor(std::optional<AccidentInsurer> insurer)
{
    // The save callback holds its own reference to the view model and does not touch the screen,
    // so pressing the button does not depend on the screen's members. The save is detached, and
    // the dialog does not wait for its result.
    const std::shared_ptr<AccidentInsurersViewModel> vm = viewModel_;
    QCoro::Task<void> shown = AccidentInsurerDialog::show(this, std::move(insurer), [vm](AccidentInsurer edited) {
        detach(vm->save(std::move(edited)));
    });
    co_await shown;
}

QString AccidentInsurersScreen::deleteQuestion(const AccidentInsurer& insurer)
{
    return u"Möchtest du \""_s + insurer.name
         + u"\" wirklich aus der Liste entfernen? Rezepte behalten ihre Zuordnung nicht."_s;
}

QCoro::Task<void> AccidentInsurersScreen::confirmDelete(AccidentInsurer insurer)
{
    // The screen may be gone by the time the answer arrives. This local reference keeps the view
    // model alive across the wait, and after it only locals and the by-value insurer are used.
    const std::shared_ptr<AccidentInsurersViewModel> vm = viewModel_;
    DialogAlert::Options options;
    options.title = u"Berufsgenossenschaft löschen"_s;
    options.message = deleteQuestion(insurer);
    options.maxWidth = 380;
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // Only an explicit true deletes; false and a missing answer both leave the insurer alone. One
    // without an id is skipped, as there is nothing to address it by.
    if (answer == true && insurer.id)
        co_await vm->deleteInsurer(*insurer.id);
}
