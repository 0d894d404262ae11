/*
 * Shows a form for a subject and a message and drives its view model from the bottom bar. The text
 * fields work on controllers shared with the view model, so the input is not held by the widgets
 * alone. Each change signal leads to render, which rebuilds the bar only when needed. The bar's
 * buttons start coroutines that pick a template or send, and both check after waiting that the
 * screen still exists.
 */
#include "app/ui/office/screens/patients/detail/sendmessage/send_message_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSendIcon{0xE163};     // send
constexpr Symbol kTemplateIcon{0xE873}; // description
constexpr Symbol kMailIcon{0xE158};     // mail
constexpr int kFormWidth = 900;

} // namespace

SendMessageScreen::SendMessageScreen(std::shared_ptr<SendMessageViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"SendMessageScreen"_s);
    viewModel_->setDialogParent(this);
    SendMessageViewModel& vm = *viewModel_;

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    FieldText::Options subject;
    subject.label = u"Betreff"_s;
    subject.controller = vm.subjectShared();
    subject_ = new FieldText(std::move(subject));
    subject_->setObjectName(u"SendMessageSubject"_s);
    column->addWidget(subject_);
    column->addWidget(new TextTitleSmall(u"Nachricht"_s, {.dark = true}));
    FieldText::Options message;
    message.controller = vm.messageShared();
    message.multiline = true;
    message.minLines = 4;
    message.maxLines = 10;
    message.hint = u"Nachricht eingeben..."_s;
    message_ = new FieldText(std::move(message));
    message_->setObjectName(u"SendMessageText"_s);
    column->addWidget(message_);
    // A light card: the fields' text is drawn for one.
    auto* section = new Section(inner, {.title = u"Nachricht"_s, .padding = QMargins(0, 8, 0, 0), .dark = false,
                                        .icon = kMailIcon, .subtitle = u"Manuelle Nachricht"_s});

    auto* host = new QWidget;
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    section->setMaximumWidth(kFormWidth);
    hostLayout->addStretch(1);
    // With 100 of 102 stretch parts the card takes nearly the full width until it reaches its
    // maximum. On a row of 1200 it stops at 900 and the two outer stretches share the remaining
    // 300, which centres it.
    hostLayout->addWidget(section, 100, Qt::AlignTop);
    hostLayout->addStretch(1);

    DetailScreen::Options options;
    // Patient 42 gives "send_message_42"; a patient without an id falls back to "send_message_0".
    options.registrationId = u"send_message_"_s + QString::number(vm.patient().id.value_or(0));
    frame_ = new DetailScreen(u"send_message_"_s + QString::number(vm.patient().id.value_or(0)), vm.title(), host,
                              std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &SendMessageScreen::render);
    // The signal reports only later changes, so the first bar has to be built by hand.
    render();
}

SendMessageScreen::~SendMessageScreen()
{
    // Expiring comes first so that a coroutine resuming from here on leaves the screen alone.
    // Disconnecting before dispose keeps a late change signal from calling render on a screen
    // being destroyed.
    life_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

void SendMessageScreen::render()
{
    const SendMessageState& s = viewModel_->state();
    // Only these two facts affect the bar. When sending starts, {true, false} becomes {true, true}
    // and the buttons are rebuilt; a change that leaves both as they were returns early.
    const std::pair<bool, bool> wanted{!s.templates.empty(), s.sending};
    if (barBuiltFor_ == wanted || !frame_->bottomBar())
        return;
    // Recorded only once a bottom bar exists, so a call that came too early does not block a later
    // build.
    barBuiltFor_ = wanted;
    // The local variable hides the method of the same name, hence the explicit this in the
    // callback.
    BarButton send{s.sending ? u"Sendet..."_s : u"Nachricht senden"_s, [this] { detach(this->send()); }, kSendIcon, {}};
    if (s.sending)
        send.disabledHint = u"Wird gesendet …"_s;
    BarButton pick;
    if (!s.templates.empty())
        pick = {u"Vorlage"_s, [this] { detach(pickTemplate()); }, kTemplateIcon, {}};
    frame_->bottomBar()->setButtons(pick, {}, {}, {}, send);
}

QCoro::Task<void> SendMessageScreen::pickTemplate()
{
    const LifeGuard::Token alive = life_.token();
    // A copy, because the view model's list may change while the dialog is open; the picked index
    // must refer to the list that was shown.
    const std::vector<EmailTemplate> templates = viewModel_->state().templates;
    QCoro::Task<std::optional<int>> choice = showDialog<int>(this, [templates](DialogClose<int> close) -> QWidget* {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        for (int i = 0; i < int(templates.size()); ++i) {
            auto* row = new ButtonOutlined(templates[std::size_t(i)].title,
                                           {.onPressed = [close, i] { close(i); }, .icon = kTemplateIcon,
                                            .labelWrapWidth = 360});
            row->setObjectName(u"TemplateChoice"_s);
            rows->addWidget(row);
        }
        DialogAlertContent::Options options;
        options.title = u"Vorlage wählen"_s;
        options.content = list;
        options.primaryLabel = u"OK"_s;
        options.cancelLabel = u"Abbrechen"_s;
        return new DialogAlertContent(std::move(options), [close] { close(std::nullopt); });
    });
    const std::optional<int> picked = co_await std::move(choice);
    if (!alive || !picked || *picked < 0 || *picked >= int(templates.size()))
        co_return;
    viewModel_->applyTemplate(templates[std::size_t(*picked)]);
}

QCoro::Task<void> SendMessageScreen::send()
{
    const LifeGuard::Token alive = life_.token();
    // Keeps the view model alive until its send finishes, even if the screen is destroyed
    // meanwhile.
    const std::shared_ptr<SendMessageViewModel> vm = viewModel_;
    const bool sent = co_await vm->send();
    if (!alive || !sent)
        co_return;
    close();
}

void SendMessageScreen::close()
{
    // A close_ callback, when set, replaces the router's pop entirely.
    if (close_) {
        close_();
        return;
    }
    try {
        routerOf(this).pop();
    } catch (...) {
    }
}
