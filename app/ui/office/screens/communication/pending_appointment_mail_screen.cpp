/*
 * Shows one held mail as an editable form or a locked note, and lets the office send or discard
 * it. The constructor builds the widgets once from the view model; after that each change signal
 * runs render(), which refreshes the preview, the hint and, through renderBar(), the two buttons.
 * Sending and discarding are coroutines that keep the view model alive by shared pointer while
 * they wait for it, and a life token tells them afterwards whether the page still exists. When
 * they succeed they end in close(), which acts once.
 */
#include "app/ui/office/screens/communication/pending_appointment_mail_screen.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/services/communication/sent_email_status.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/communication/email_preview_card.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHeldLockSymbol{0xE897};
constexpr Symbol kHeldSendSymbol{0xE163};
constexpr Symbol kHeldDiscardSymbol{0xE872};

const QString kHeldDunningNote =
    u"Der Text dieser Mahnung steht im Mahnungs-PDF. Das PDF entsteht erst beim Senden aus dem aktuellen Stand der "
    u"Rechnung — deshalb lässt sich hier nichts ändern. Sie können die Mahnung senden oder verwerfen."_s;

QLabel* heldMailLabel(const QString& text, const TextStyle& style)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // Plain text is forced because the recipient line holds an address in angle brackets, which
    // QLabel's automatic detection could take for markup and hide.
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

QString removedLinesText(int count)
{
    if (count == 1)
        return u"1 vergangener Termin wurde aus der Nachricht entfernt."_s;
    return QString::number(count) + u" vergangene Termine wurden aus der Nachricht entfernt."_s;
}

} // namespace

PendingAppointmentMailScreen::PendingAppointmentMailScreen(std::shared_ptr<PendingAppointmentMailViewModel> viewModel,
                                                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), close_(std::move(close))
{
    setObjectName(u"PendingAppointmentMailScreen"_s);
    PendingAppointmentMailViewModel& vm = *viewModel_;
    const SentEmail& email = vm.state().email;
    // The section is a light card: the fields draw their text for one.
    const QColor textColor = ThemeHelpers::onPrimaryContainer();

    auto* message = new QWidget;
    auto* column = new QVBoxLayout(message);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heldMailLabel(recipientLine(), ThemeHelpers::bodySmall().withColor(textColor)));
    if (vm.removedAppointmentLines() > 0) {
        removed_ = heldMailLabel(removedLinesText(vm.removedAppointmentLines()),
                              ThemeHelpers::bodyMedium().withColor(textColor));
        removed_->setObjectName(u"PendingMailRemovedNotice"_s);
        column->addWidget(removed_);
    }
    // Just one branch is built, and the pointers of the other stay null. The fields share their
    // controllers with the view model, so typed text reaches the preview and send() without a step
    // that copies it back.
    if (vm.isEditable()) {
        subjectField_ = new FieldText({.label = u"Betreff"_s, .controller = vm.subjectShared()});
        subjectField_->setObjectName(u"PendingMailSubject"_s);
        column->addWidget(subjectField_);
        FieldText::Options body;
        body.label = u"Text"_s;
        body.controller = vm.bodyShared();
        body.multiline = true;
        body.minLines = 4;
        body.maxLines = 20;
        bodyField_ = new FieldText(std::move(body));
        bodyField_->setObjectName(u"PendingMailBody"_s);
        column->addWidget(bodyField_);
    } else {
        dunningNote_ = heldMailLabel(kHeldDunningNote, ThemeHelpers::bodyMedium().withColor(textColor));
        dunningNote_->setObjectName(u"PendingMailDunningNote"_s);
        column->addWidget(dunningNote_);
    }
    auto* section = new Section(message, {.title = u"Nachricht"_s,
                                          .padding = QMargins(16, 8, 16, 16),
                                          .dark = false,
                                          .icon = vm.isEditable() ? Symbols::edit : kHeldLockSymbol,
                                          .subtitle = vm.isEditable() ? u"Vor dem Senden anpassen"_s
                                                                      : u"Nicht bearbeitbar"_s});
    section->setObjectName(u"PendingMailSection"_s);

    preview_ = new EmailPreviewCard({.cardTitle = u"Vorschau"_s});

    explanation_ = heldMailLabel(kSendExplanation, ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary()));
    explanation_->setObjectName(u"PendingMailSendExplanation"_s);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(section);
    layout->addWidget(preview_);
    layout->addWidget(explanation_);
    layout->addStretch(1);

    DetailScreen::Options options;
    options.illustrationAsset = u"assets/images/background/messages.webp"_s;
    options.registrationId = u"pending_mail_"_s + QString::number(email.id.value_or(0));
    detail_ = new DetailScreen(u"pending_mail_"_s + QString::number(email.id.value_or(0)), heldMailKindLabel(email),
                               content, std::move(options));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(detail_);

    // The view model shows no toast without a dialog parent, so it is set before any action can
    // start. The explicit render() gives the first preview and buttons, since the signal reports
    // later changes only.
    vm.setDialogParent(this);
    connect(viewModel_.get(), &ViewModelBase::changed, this, &PendingAppointmentMailScreen::render);
    render();
}

PendingAppointmentMailScreen::~PendingAppointmentMailScreen()
{
    // The token expires first, so a coroutine that resumes later sees that the page is gone. The
    // signal is cut before dispose(), so nothing the view model still emits can run render() on a
    // page being destroyed.
    life_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

QString PendingAppointmentMailScreen::recipientLine() const
{
    const SentEmail& email = viewModel_->state().email;
    return u"An "_s + viewModel_->state().patientName + u" <"_s + email.recipientEmail + u"> · bereitgelegt am "_s
        + DateTimeFormatting::formattedDateTime(email.createdAt.toLocal());
}

void PendingAppointmentMailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    PendingAppointmentMailViewModel& vm = *viewModel_;
    if (!vm.allAppointmentsPast() || vm.outdatedHandled())
        return;
    // Marked before the discard is queued, because a page can be shown more than once and a second
    // show event must not queue it again.
    vm.markOutdatedHandled();
    const QPointer<PendingAppointmentMailScreen> self(this);
    // A zero timer lets the show event finish first, so the page is not closed while it is still
    // being shown.
    QTimer::singleShot(0, this, [self] {
        if (self)
            detach(self->discardOutdatedAndClose());
    });
}

QCoro::Task<void> PendingAppointmentMailScreen::discardOutdatedAndClose()
{
    // The local shared pointer keeps the view model alive while the write runs, even if the page
    // is destroyed meanwhile; the token then stops close() from running on the dead page.
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<PendingAppointmentMailViewModel> vm = viewModel_;
    co_await vm->discardOutdated();
    // Closed whatever the result: a failed discard runs again the next time the mail is opened.
    if (alive)
        close();
}

void PendingAppointmentMailScreen::render()
{
    const PendingAppointmentMailViewModel& vm = *viewModel_;
    const SentEmail& email = vm.state().email;
    // The card's sender fields carry the patient here, and subject and body come from the live
    // controllers, so edits show up without a save.
    preview_->setValues({.senderName = vm.state().patientName,
                         .senderAddress = email.recipientEmail,
                         .subject = vm.subjectController().text(),
                         .bodyHtml = vm.previewHtml(),
                         .footerHtml = vm.footerHtml(),
                         .cardTitle = u"Vorschau"_s});
    explanation_->setVisible(!vm.canSend() && !vm.state().isSending);
    renderBar();
}

void PendingAppointmentMailScreen::renderBar()
{
    const PendingAppointmentMailViewModel& vm = *viewModel_;
    const bool sending = vm.state().isSending;
    const bool canSend = vm.canSend();
    const bool canDiscard = !sending && !vm.state().isDiscarding;
    // The flags pack into one number so the bar is rebuilt only when it differs: an idle, complete
    // mail gives 2 + 4 = 6, an empty subject gives 4, a running send gives 1. Typing in a complete
    // mail keeps 6 and rebuilds nothing. barBuilt_ starts at -1, which no combination yields, so
    // the first call builds. Without a bottom bar the key is not stored, and the next render tries
    // again.
    const int key = (sending ? 1 : 0) | (canSend ? 2 : 0) | (canDiscard ? 4 : 0);
    if (key == barBuilt_ || !detail_->bottomBar())
        return;
    barBuilt_ = key;
    BarButton send{sending ? u"Sendet..."_s : u"Senden"_s, [this] { detach(sendAndClose()); }, kHeldSendSymbol, {}};
    if (!canSend)
        send.disabledHint = sending ? u"Wird gesendet …"_s : kSendExplanation;
    BarButton discard{u"Verwerfen"_s, [this] { detach(confirmDiscard()); }, kHeldDiscardSymbol, {}};
    if (!canDiscard)
        discard.disabledHint = u"Bitte warten …"_s;
    detail_->bottomBar()->setButtons(discard, {}, {}, {}, send);
}

QCoro::Task<void> PendingAppointmentMailScreen::sendAndClose()
{
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<PendingAppointmentMailViewModel> vm = viewModel_;
    // A failed send leaves the page open with the text as typed, so it can be corrected and sent
    // again.
    const bool sent = co_await vm->send();
    if (alive && sent)
        close();
}

QCoro::Task<void> PendingAppointmentMailScreen::confirmDiscard()
{
    const LifeGuard::Token alive = life_.token();
    if (viewModel_->state().isSending || viewModel_->state().isDiscarding)
        co_return;
    DialogAlert::Options options;
    options.title = u"Nachricht verwerfen?"_s;
    options.message = u"Der Patient bekommt diese E-Mail dann nicht. Die Nachricht bleibt als „verworfen\" im "
                      u"E-Mail-Verlauf sichtbar."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Verwerfen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    const std::optional<bool> confirmed = co_await DialogAlert::show(this, std::move(options));
    // The page may be gone by the time the dialog is answered. A dialog closed without an answer
    // gives an empty optional, which is not equal to true and so counts as a no.
    if (!alive || confirmed != true)
        co_return;
    const std::shared_ptr<PendingAppointmentMailViewModel> vm = viewModel_;
    const bool discarded = co_await vm->discard();
    if (alive && discarded)
        close();
}

void PendingAppointmentMailScreen::close()
{
    // The outdated discard, a send and a confirmed discard can each arrive here; the flag lets the
    // first through and drops the rest, so the page is not left twice.
    if (closing_)
        return;
    closing_ = true;
    if (close_) {
        close_();
        return;
    }
    try {
        popOnce(this);
    } catch (...) {
    }
}
