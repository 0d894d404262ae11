/*
 * Connects the text field, the preview and the placeholder list to one view model. Typing changes
 * the shared text controller, the view model signals, and render refreshes chips, preview, bottom
 * bar and cursor. The editor's cursor travels the other way through setSelection, so that a tapped
 * placeholder lands where the user was writing. Saving and cancelling are coroutines that end in
 * close, and the router's pop hook sends an attempt to leave through the same question about
 * unsaved changes.
 */
#include "app/ui/office/screens/communication/email_template_detail_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/communication/email_preview_card.h"
#include "app/ui/office/screens/shared/email_format_controls.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSaveIcon{0xE161};   // save
constexpr Symbol kCancelIcon{0xE5CD}; // close
constexpr Symbol kTextIcon{0xE262};   // text_fields
constexpr Symbol kDataIcon{0xE86F};   // code

} // namespace

EmailTemplateDetailScreen::EmailTemplateDetailScreen(std::shared_ptr<EmailTemplateDetailViewModel> viewModel,
                                                     const Clock& clock, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), clock_(clock)
{
    setObjectName(u"EmailTemplateDetailScreen"_s);
    viewModel_->setDialogParent(this);
    EmailTemplateDetailViewModel& vm = *viewModel_;

    // Text: the format chips above the field.
    auto* textContent = new QWidget;
    auto* textColumn = new QVBoxLayout(textContent);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(12);
    formatChips_ = email_format_controls::makeFormatChips([this](EmailBodyFormat chosen) {
        // setFormat returns early and signals nothing when the chosen format is already active;
        // the render below still brings the chips back in line with the state.
        viewModel_->setFormat(chosen);
        render();
    });
    textColumn->addWidget(formatChips_);
    FieldText::Options field;
    field.controller = vm.bodyControllerShared();
    field.multiline = true;
    field.minLines = 8;
    field.maxLines = std::nullopt;
    field.hint = email_format_controls::hintFor(vm.state().format);
    text_ = new FieldText(std::move(field));
    text_->setObjectName(u"EmailTemplateText"_s);
    textColumn->addWidget(text_);
    // A light card: the field's text is drawn for one.
    textSection_ = new Section(textContent, {.title = u"Text"_s, .padding = QMargins(16, 8, 16, 16), .dark = false,
                                             .icon = kTextIcon, .subtitle = u"Vorlageninhalt"_s});

    preview_ = new EmailPreviewCard({.cardTitle = u"Vorschau"_s});

    // Placeholders: one tappable token per row with its meaning beside it.
    auto* placeholderContent = new QWidget;
    auto* placeholderColumn = new QVBoxLayout(placeholderContent);
    placeholderColumn->setContentsMargins(0, 0, 0, 0);
    placeholderColumn->setSpacing(8);
    placeholderColumn->addWidget(new TextBodySmall(u"Klicke auf einen Platzhalter, um ihn einzufügen."_s));
    for (const EmailPlaceholder& placeholder : vm.placeholders()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // A copy per row, because the button's handler runs long after the loop variable is gone.
        const QString token = placeholder.token;
        auto* chip = new ButtonOutlined(token, {.onPressed = [this, token] { viewModel_->insertPlaceholder(token); },
                                                .small = true});
        chip->setObjectName(u"PlaceholderChip"_s);
        chip->setProperty("token", token);
        row->addWidget(chip, 0, Qt::AlignTop);
        row->addWidget(new TextBodySmall(placeholder.description), 1);
        placeholderColumn->addLayout(row);
    }
    placeholders_ = new Section(placeholderContent, {.title = u"Platzhalter"_s, .padding = QMargins(16, 8, 16, 16),
                                                     .icon = kDataIcon, .subtitle = u"Verfügbare Felder"_s});

    auto* host = new QWidget;
    grid_ = new QGridLayout(host);
    grid_->setContentsMargins(16, 16, 16, 16);
    grid_->setSpacing(16);

    DetailScreen::Options options;
    options.registrationId = u"email_template_"_s + vm.title();
    options.onBack = [this] { detach(cancel()); };
    frame_ = new DetailScreen(u"email_template_"_s + vm.title(), vm.title(), host, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // The field may have no multi-line editor. Then no cursor is reported, the selection stays at
    // -1 and placeholders go to the end of the text.
    if (QPlainTextEdit* editor = text_->plainTextEdit()) {
        const auto report = [this, editor] {
            const QTextCursor cursor = editor->textCursor();
            viewModel_->setSelection({cursor.selectionStart(), cursor.selectionEnd()});
        };
        // Both signals are needed: a plain cursor move changes no selection, and a selection can
        // change while the cursor position stays put.
        connect(editor, &QPlainTextEdit::cursorPositionChanged, this, report);
        connect(editor, &QPlainTextEdit::selectionChanged, this, report);
    }
    connect(viewModel_.get(), &ViewModelBase::changed, this, &EmailTemplateDetailScreen::render);
    placeSections();
    render();
}

EmailTemplateDetailScreen::~EmailTemplateDetailScreen()
{
    // Expired first, so that a save or cancel still suspended finds its token dead and does not
    // touch this screen. The connections go before dispose, so nothing it signals can reach
    // render.
    life_.expire();
    viewModel_->disconnect(this);
    // QWidget deletes the child field after this body has run and the members are destroyed; a
    // late cursor signal would then run a lambda that reads viewModel_.
    if (QPlainTextEdit* editor = text_->plainTextEdit())
        editor->disconnect(this);
    viewModel_->dispose();
}

void EmailTemplateDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show; the view model itself ignores repeated calls.
    viewModel_->attachContext();
    if (popHookInstalled_)
        return;
    // Set before the attempt, so a missing router is not looked up again on each show.
    popHookInstalled_ = true;
    try {
        // The router may keep the hook longer than the screen lives; once the screen is gone the
        // hook agrees to leaving.
        const QPointer<EmailTemplateDetailScreen> self(this);
        routerOf(this).setPopHook(this, [self] { return !self || self->mayLeave(); });
    } catch (...) {
        // Alone in a test window: no router pops it.
    }
}

void EmailTemplateDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSections();
}

void EmailTemplateDetailScreen::placeSections()
{
    // The limit itself still counts as narrow: 700 gives one column, 701 gives two.
    const int wide = width() > kTwoColumnWidth ? 1 : 0;
    // The initial -1 equals neither value, so the first call does place the sections; later
    // resizes do work only when the limit is crossed.
    if (wide == twoColumns_)
        return;
    twoColumns_ = wide;
    // Taken out of the grid before being added at new cells; removeWidget neither deletes nor
    // hides them.
    for (QWidget* section : {static_cast<QWidget*>(textSection_), static_cast<QWidget*>(preview_),
                             static_cast<QWidget*>(placeholders_)})
        grid_->removeWidget(section);
    grid_->addWidget(textSection_, 0, 0, Qt::AlignTop);
    grid_->addWidget(preview_, 1, 0, Qt::AlignTop);
    if (wide) {
        // Column 1, spanning both rows beside text and preview. With stretches 3 and 1, 800 pixels
        // of column width split into about 600 and 200, as far as minimum sizes allow.
        grid_->addWidget(placeholders_, 0, 1, 2, 1, Qt::AlignTop);
        grid_->setColumnStretch(0, 3);
        grid_->setColumnStretch(1, 1);
        // Spare height goes to the last row in use, row 1 here and row 2 in one column. Stretches
        // persist in the grid, so each layout also resets the other's.
        grid_->setRowStretch(1, 1);
        grid_->setRowStretch(2, 0);
    } else {
        grid_->addWidget(placeholders_, 2, 0, Qt::AlignTop);
        grid_->setColumnStretch(0, 1);
        grid_->setColumnStretch(1, 0);
        grid_->setRowStretch(1, 0);
        grid_->setRowStretch(2, 1);
    }
}

void EmailTemplateDetailScreen::render()
{
    const EmailTemplateDetailViewModel& vm = *viewModel_;
    const EmailBodyFormat format = vm.state().format;
    email_format_controls::showFormat(*formatChips_, *text_, format);
    const email_format_controls::PreviewSender sender = email_format_controls::previewSender(vm.office());
    preview_->setValues({.senderName = sender.name,
                         .senderAddress = sender.address,
                         .subject = vm.title(),
                         .bodyHtml = vm.previewBodyHtml(),
                         .footerHtml = vm.previewFooterHtml(),
                         .dateText = DateTimeFormatting::formattedDateTime(DateTime::now(clock_)),
                         .cardTitle = u"Vorschau"_s});
    renderBar();
    syncCursor();
}

// Setting the text from code moves the editor's cursor, so the position the view model asked for
// is restored here. A real range is left alone, because placing the cursor would collapse what the
// user has selected.
void EmailTemplateDetailScreen::syncCursor()
{
    const EmailTemplateDetailViewModel::Selection wanted = viewModel_->selection();
    if (QPlainTextEdit* editor = text_->plainTextEdit(); editor && wanted.start == wanted.end)
        email_format_controls::placeCursor(*editor, wanted.start);
}

void EmailTemplateDetailScreen::renderBar()
{
    const bool saving = viewModel_->state().isSaving;
    // Renders come with every keystroke, but the buttons are replaced only when saving starts or
    // ends. The empty optional differs from both values, so the first render with a bar builds
    // them; without a bar nothing is recorded and the next render tries again.
    if (barBuiltSaving_ == saving || !frame_->bottomBar())
        return;
    barBuiltSaving_ = saving;
    // Within the lambda the plain name would mean this local button, hence the explicit this.
    BarButton save{saving ? u"Speichert..."_s : u"Speichern"_s, [this] { detach(this->save()); }, kSaveIcon, {}};
    if (saving)
        save.disabledHint = u"Wird gespeichert …"_s;
    BarButton cancel{u"Abbrechen"_s, [this] { detach(this->cancel()); }, kCancelIcon, {}};
    frame_->bottomBar()->setButtons(cancel, {}, {}, {}, save);
}

QCoro::Task<void> EmailTemplateDetailScreen::save()
{
    // The page can be destroyed while the save is pending. The token tells whether it was, and the
    // local shared pointer keeps the view model alive until the save returns.
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<EmailTemplateDetailViewModel> vm = viewModel_;
    const bool saved = co_await vm->saveTemplate();
    if (!alive || !saved)
        co_return;
    close();
}

QCoro::Task<void> EmailTemplateDetailScreen::cancel()
{
    const LifeGuard::Token alive = life_.token();
    if (!viewModel_->hasChanges()) {
        close();
        co_return;
    }
    const std::optional<bool> discard = co_await DialogDiscardChanges::show(this);
    // A dismissed dialog answers nothing, which differs from true just as a refusal does: both
    // keep the page open.
    if (!alive || discard != true)
        co_return;
    close();
}

void EmailTemplateDetailScreen::close()
{
    // Set before popping, because the hook may ask mayLeave during the pop. After a save the text
    // still differs from the one it was opened with, so without the flag the user would be asked
    // about discarding it.
    closing_ = true;
    if (close_) {
        close_();
        return;
    }
    try {
        routerOf(this).pop();
    } catch (...) {
    }
}

bool EmailTemplateDetailScreen::mayLeave()
{
    if (closing_ || !viewModel_->hasChanges())
        return true;
    // The hook needs an answer at once but the question takes time. Leaving is refused for now,
    // and cancel closes the page itself if the user agrees to discard.
    detach(cancel());
    return false;
}
