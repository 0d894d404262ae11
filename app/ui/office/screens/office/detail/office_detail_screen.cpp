/*
 * Puts the editor section into the shared detail frame and links it with the view model both ways:
 * state changes arrive through render(), user actions leave through the callbacks of the section
 * and the bottom bar. Typed text lives in the view model's controllers, so render() passes only
 * the practice and the street names. Cancel and Escape meet in showDiscardDialog() when something
 * is unsaved, and close() ends the page. Code that touches the page after a wait checks a token
 * from life_ first.
 */
#include "app/ui/office/screens/office/detail/office_detail_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/office/views/office_details_section.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSaveIcon{0xE161};

} // namespace

QString OfficeDetailScreen::heroTagFor(const std::optional<Office>& office)
{
    // A practice with id 12 gives "office_12"; one that has no id yet counts like no practice at
    // all.
    return u"office_"_s + (office && office->id ? QString::number(*office->id) : u"edit"_s);
}

OfficeDetailScreen::OfficeDetailScreen(std::shared_ptr<OfficeDetailViewModel> viewModel, QWidget* parent)
    : StackedDetailScreen<OfficeDetailViewModel>(std::move(viewModel), parent)
{
    setObjectName(u"OfficeDetailScreen"_s);
    // render() dereferences section_, which detailBuilder() sets, so the page has to be built
    // before the first render.
    build();
    OfficeDetailViewModel* vm = &this->viewModel();
    connect(vm, &ViewModelBase::changed, this, &OfficeDetailScreen::render);
    connect(vm, &OfficeDetailViewModel::focusRequested, this, &OfficeDetailScreen::focusField);
    render();
}

OfficeDetailScreen::~OfficeDetailScreen()
{
    // Expired first, so a save, a question or a focus timer still waiting finds its token dead.
    // The view model is shared and can outlive the page, so its signals are cut as well.
    life_.expire();
    viewModel().disconnect(this);
}

QWidget* OfficeDetailScreen::detailBuilder(OfficeDetailViewModel& vm)
{
    vm.setDialogParent(this);
    OfficeDetailViewModel* model = &vm;
    section_ = new OfficeDetailsSection([model](OfficeField field) { return model->controller(field); },
                                        {.onPickImage = [model] { detach(model->pickAndUploadImage()); },
                                         .onPickLogo = [model] { detach(model->pickAndUploadInvoiceLogo()); },
                                         .onSelectStreet =
                                             [model](const QString& name) {
                                                 // The section reports only a name, so the street is
                                                 // looked up again; the view model keeps one street
                                                 // per name. The return after the match matters:
                                                 // selectStreet() clears the very list this loop
                                                 // walks.
                                                 for (const Street& street : model->state().streetSuggestions) {
                                                     if (street.name == name) {
                                                         model->selectStreet(street);
                                                         return;
                                                     }
                                                 }
                                             }},
                                        false, {});
    auto* body = new QWidget;
    auto* padding = new QHBoxLayout(body);
    padding->setContentsMargins(16, 0, 16, 0);
    padding->addWidget(section_);

    const LifeGuard::Token alive = life_.token();
    DetailScreen::Options options;
    options.subtitle = u"Praxis"_s;
    options.illustrationAsset = u"assets/images/background/office.webp"_s;
    options.registrationId = heroTagFor(vm.state().office);
    options.a = {u"Abbrechen"_s,
                 [this, alive] {
                     if (alive)
                         detach(handleCancel());
                 },
                 Symbols::close, {}};
    options.primary = {u"Speichern"_s,
                       [this, alive] {
                           if (alive)
                               detach(handleSave());
                       },
                       kSaveIcon, {}};
    frame_ = new DetailScreen(heroTagFor(vm.state().office), u"Praxis bearbeiten"_s, body, std::move(options));
    return frame_;
}

void OfficeDetailScreen::render()
{
    const OfficeDetailState& s = viewModel().state();
    QStringList streets;
    for (const Street& street : s.streetSuggestions)
        streets << street.name;
    section_->setValues({.office = s.office, .editMode = true, .streetSuggestions = streets});
}

void OfficeDetailScreen::focusField(OfficeField field)
{
    if (!isVisible()) {
        // A later request replaces an earlier one, so only the last is carried out when the page
        // shows.
        pendingFocus_ = field;
        return;
    }
    const LifeGuard::Token alive = life_.token();
    QTimer::singleShot(0, this, [this, alive, field] {
        if (!alive)
            return;
        if (FieldText* text = section_->field(field); text && text->lineEdit())
            text->lineEdit()->setFocus();
    });
}

void OfficeDetailScreen::showEvent(QShowEvent* event)
{
    StackedDetailScreen<OfficeDetailViewModel>::showEvent(event);
    // Emptied while it is read, so hiding and showing the page again does not pull the focus back.
    if (const std::optional<OfficeField> pending = std::exchange(pendingFocus_, std::nullopt))
        focusField(*pending);
}

QCoro::Task<void> OfficeDetailScreen::handleSave()
{
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<bool> saving = viewModel().saveOffice();
    const bool saved = co_await saving;
    // The order counts: isVisible() needs a living page, so the token is asked before it. A failed
    // save leaves the page open with the texts as typed.
    if (saved && alive && isVisible())
        close();
}

QCoro::Task<void> OfficeDetailScreen::handleCancel()
{
    if (!viewModel().hasUnsavedChanges()) {
        close();
        co_return;
    }
    QCoro::Task<void> asking = showDiscardDialog();
    co_await asking;
}

bool OfficeDetailScreen::onEscPressed(OfficeDetailViewModel& vm)
{
    if (!vm.hasUnsavedChanges())
        return false;
    detach(showDiscardDialog());
    return true;
}

QCoro::Task<void> OfficeDetailScreen::showDiscardDialog()
{
    // Cancel and Escape can both lead here; while a question is open, a second call ends without
    // another dialog.
    if (asking_)
        co_return;
    asking_ = true;
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<std::optional<bool>> asking = DialogDiscardChanges::show(this);
    const std::optional<bool> discard = co_await asking;
    // asking_ is a member, so the token is checked before it is reset.
    if (!alive)
        co_return;
    asking_ = false;
    // False and no value both differ from true, so only an explicit yes closes the page.
    if (discard == true)
        close();
}

void OfficeDetailScreen::close()
{
    if (close_) {
        close_();
        return;
    }
    try {
        routerOf(this).maybePop();
    } catch (...) {
        // Not on a route: nothing to close.
    }
}
