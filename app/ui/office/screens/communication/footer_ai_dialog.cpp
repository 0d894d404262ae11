/*
 * Offers two ways to change the mail footer: pasting HTML, which the view model takes over, or
 * describing it in words for the AI to draft. The choice dialog records the answer and, for the AI
 * way, opens the second dialog from the event loop. That dialog hands its description to the view
 * model, stays open and locked while the draft is made, and closes itself on success. The draft
 * remains with the view model; the dialog returns no result.
 */
#include "app/ui/office/screens/communication/footer_ai_dialog.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/screens/communication/communication_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

QWidget* descriptionContent(const std::shared_ptr<TextController>& description)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new TextBodyMedium(u"Beschreibe kurz, was im Footer stehen soll (z. B. Praxisname, Adresse, "
                                         "Telefon, Website). Es wird nur ein kleiner Footer erstellt."_s));
    FieldText::Options field;
    field.controller = description;
    // On the dark card.
    field.underlineColor = ThemeHelpers::white(0.6);
    field.cursorColor = ThemeHelpers::onPrimary();
    field.textColor = ThemeHelpers::onPrimary();
    field.multiline = true;
    field.minLines = 2;
    field.maxLines = 4;
    field.hint = u"Physiotherapie am Markt, Marktstraße 4, 12345 Musterstadt, Tel. 01234 56789"_s;
    auto* input = new FieldText(std::move(field));
    // The dialog's constructor finds the field by this name and uses it without a null check, so
    // both places must change together.
    input->setObjectName(u"FooterAiDescription"_s);
    column->addWidget(input);
    return content;
}

} // namespace

QCoro::Task<void> showFooterEditChoiceDialog(QWidget* context, std::shared_ptr<CommunicationViewModel> viewModel)
{
    QPointer<QWidget> owner(context);
    // The extra button sets this through a reference; it lives in the coroutine frame, which lasts
    // across the await below.
    bool describe = false;
    DialogAlert::Options options{.title = u"Footer bearbeiten"_s,
                                 .message = u"Möchtest du den Footer per KI aus einer kurzen Beschreibung erzeugen "
                                            "lassen oder das HTML direkt einfügen?"_s,
                                 .primaryLabel = u"HTML einfügen"_s,
                                 .cancelLabel = u"Abbrechen"_s,
                                 .extraLabel = u"Mit KI beschreiben"_s,
                                 .onExtra = [&describe] { describe = true; }};
    QCoro::Task<std::optional<bool>> shown = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await shown;
    // The owning widget may have been destroyed while the question was open.
    if (!owner)
        co_return;
    if (answer == true) {
        viewModel->startEditingFooterHtml();
        co_return;
    }
    // Neither button chosen: cancelled or dismissed, so nothing happens.
    if (!describe)
        co_return;
    // After the choice has gone from the window.
    QTimer::singleShot(0, owner.data(), [owner, viewModel] {
        // Checked again, as the zero timer fires on a later turn of the event loop.
        if (owner)
            detach(FooterAiDialog::show(owner.data(), viewModel));
    });
}

// The handlers capture this before the members exist, which works because they run on a click at
// the earliest. closeOnAction is off so that pressing the primary button does not close the dialog
// before the draft is there.
FooterAiDialog::FooterAiDialog(std::shared_ptr<CommunicationViewModel> viewModel, std::function<void()> close)
    : DialogAlertContent(
          {.title = u"Footer mit KI"_s,
           .content = descriptionContent(std::make_shared<TextController>()),
           .primaryLabel = u"Erzeugen"_s,
           .cancelLabel = u"Abbrechen"_s,
           .onPrimaryAction = [this] { detach(generate()); },
           .onCancel = [this] {
               // Emptied before the call, so the dialog closes at most once, and the running
               // function is no longer a member that could be destroyed with the dialog.
               if (close_)
                   std::exchange(close_, {})();
           },
           .closeOnAction = false},
          {}),
      viewModel_(std::move(viewModel)), close_(std::move(close))
{
    setObjectName(u"FooterAiDialog"_s);
    field_ = findChild<FieldText*>(u"FooterAiDescription"_s);
    // The controller was created in the base initialiser and kept nowhere else here, so it is
    // fetched back from the field.
    description_ = field_->options().controller;
    render();
}

QCoro::Task<void> FooterAiDialog::show(QWidget* context, std::shared_ptr<CommunicationViewModel> viewModel)
{
    // Every way of closing answers with nothing; show just waits for the end.
    std::function<QWidget*(DialogClose<bool>)> build = [viewModel](DialogClose<bool> close) {
        return new FooterAiDialog(viewModel, [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}

QCoro::Task<void> FooterAiDialog::generate()
{
    // Ignores a second press during a draft and a description made of blanks.
    if (busy_ || description_->text().trimmed().isEmpty())
        co_return;
    // The dialog can be dismissed while the draft is being made. This pointer then turns null, and
    // the local copy of the view model keeps it alive until the call returns.
    QPointer<FooterAiDialog> self(this);
    busy_ = true;
    render();
    const std::shared_ptr<CommunicationViewModel> viewModel = viewModel_;
    QCoro::Task<bool> drafting = viewModel->generateFooterFromDescription(description_->text());
    const bool drafted = co_await drafting;
    if (!self)
        co_return;
    if (drafted) {
        // busy_ stays set, so the dialog remains locked while it goes away.
        if (close_)
            std::exchange(close_, {})();
        co_return;
    }
    // After a failure the description is still there and can be edited and sent again.
    busy_ = false;
    render();
}

void FooterAiDialog::render()
{
    if (field_)
        field_->setEnabled(!busy_);
    // Label and enabled state both follow busy_, so this must run after each change of it.
    if (ButtonPrimary* primary = primaryButton()) {
        primary->button()->setText(busy_ ? u"Erzeuge…"_s : u"Erzeugen"_s);
        primary->button()->setEnabled(!busy_);
    }
}
