/*
 * Lays out the mail page and keeps its widgets in step with a view model that it shares by
 * pointer. The subject and text fields edit the view model's own controllers, and its changed
 * signal leads to render(), which refills the preview, the button bar and the cursors. Cursor and
 * focus travel the other way: watchFields() and eventFilter() report them, so that a clicked
 * placeholder lands where the user was typing. The constructor first builds the sections, then
 * placeSections() puts them into the grid in one or two columns, and resizeEvent() repeats that
 * when the width changes. Loading the practice data waits for the first show.
 */
#include "app/ui/office/screens/statistics/selection_email_screen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/communication/email_preview_card.h"
#include "app/ui/office/screens/shared/email_format_controls.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSendIcon{0xE163};      // send
constexpr Symbol kCancelIcon{0xE5CD};    // close
constexpr Symbol kWriteIcon{0xE3C9};     // edit
constexpr Symbol kSelectionIcon{0xE7EF}; // group
constexpr Symbol kDataIcon{0xE86F};      // code

// Replaces the alpha of the theme colour and keeps its hue, so secondary lines can be graded by
// opacity alone (0.9, 0.8, 0.75).
QColor onPrimaryAt(qreal opacity)
{
    QColor colour = ThemeHelpers::onPrimary();
    colour.setAlphaF(float(opacity));
    return colour;
}

// Ids 4, 8 and 15 give "4_8_15"; an empty list gives an empty string. The order is kept, so the
// same ids in another order give another text.
QString joinedIds(const std::vector<qint64>& ids)
{
    QStringList parts;
    for (const qint64 id : ids)
        parts << QString::number(id);
    return parts.join(u'_');
}

} // namespace

// The clock is held by reference and must outlive the page. The order of the last steps matters:
// the fields, grid_ and frame_ have to exist before watchFields(), placeSections() and render()
// use them.
SelectionEmailScreen::SelectionEmailScreen(std::shared_ptr<SelectionEmailViewModel> viewModel, const Clock& clock,
                                           QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), clock_(clock)
{
    setObjectName(u"SelectionEmailScreen"_s);
    // The view model shows its toasts with this widget as their parent, so it needs it before the
    // first send().
    viewModel_->setDialogParent(this);
    SelectionEmailViewModel& vm = *viewModel_;
    const SelectionEmailArgs& args = vm.args();

    // Writing: the format chips, the subject and the text.
    auto* writeContent = new QWidget;
    auto* writeColumn = new QVBoxLayout(writeContent);
    writeColumn->setContentsMargins(0, 0, 0, 0);
    writeColumn->setSpacing(16);
    // setFormat() returns without a notification when the chosen format is already active. The
    // direct render() covers that case and sets the chips back to the format in the state.
    formatChips_ = email_format_controls::makeFormatChips([this](EmailBodyFormat chosen) {
        viewModel_->setFormat(chosen);
        render();
    });
    writeColumn->addWidget(formatChips_);
    FieldText::Options subject;
    subject.label = u"Betreff"_s;
    // The field works on the view model's controller itself, so no text has to be copied between
    // the two before previewing or sending.
    subject.controller = vm.subjectShared();
    subject_ = new FieldText(std::move(subject));
    subject_->setObjectName(u"SelectionEmailSubject"_s);
    writeColumn->addWidget(subject_);
    FieldText::Options text;
    text.label = u"E-Mail-Nachricht"_s;
    text.controller = vm.textShared();
    text.multiline = true;
    text.minLines = 10;
    text.maxLines = std::nullopt;
    text.hint = email_format_controls::hintFor(vm.state().format);
    text_ = new FieldText(std::move(text));
    text_->setObjectName(u"SelectionEmailText"_s);
    writeColumn->addWidget(text_);
    // A light card: the fields' text is drawn for one.
    writeSection_ = new Section(writeContent, {.title = u"E-Mail schreiben"_s, .padding = QMargins(16, 16, 16, 16),
                                               .dark = false, .icon = kWriteIcon, .subtitle = u"Nachricht"_s});

    // Starts with its title only; the render() at the end of the constructor fills in the rest.
    preview_ = new EmailPreviewCard({.cardTitle = u"Vorschau"_s});

    // Writing and preview share one container, so placeSections() can move them as a single item.
    left_ = new QWidget;
    auto* leftColumn = new QVBoxLayout(left_);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(16);
    leftColumn->addWidget(writeSection_);
    leftColumn->addWidget(preview_);

    // The selection and its filters.
    auto* selectionContent = new QWidget;
    auto* selectionColumn = new QVBoxLayout(selectionContent);
    selectionColumn->setContentsMargins(0, 0, 0, 0);
    selectionColumn->setSpacing(0);
    // The selection texts are written once from the arguments; render() never touches this
    // section.
    selectionColumn->addWidget(new TextTitleMedium(QString::number(args.selectionCount) + u" Patienten mit E-Mail"_s,
                                                   {.color = ThemeHelpers::onPrimary()}));
    selectionColumn->addSpacing(8);
    for (const QString& line : {u"Altersgruppe: "_s + args.ageGroupLabel, u"Geschlecht: "_s + args.genderLabel,
                                u"Zeitraum: "_s + args.timeRangeLabel})
        selectionColumn->addWidget(new TextBodyMedium(line, {.color = onPrimaryAt(0.9)}));
    selectionColumn->addSpacing(8);
    selectionColumn->addWidget(
        new TextBodySmall(u"Der Praxis-Footer wird automatisch ergänzt."_s, {.color = onPrimaryAt(0.75)}));
    selection_ = new Section(selectionContent, {.title = u"Auswahl"_s, .padding = QMargins(16, 16, 16, 16),
                                                .icon = kSelectionIcon, .subtitle = u"Empfänger"_s});
    selection_->setObjectName(u"SelectionEmailSelection"_s);

    // Placeholders: one token per row with its meaning beside it.
    auto* placeholderContent = new QWidget;
    auto* placeholderColumn = new QVBoxLayout(placeholderContent);
    placeholderColumn->setContentsMargins(0, 0, 0, 0);
    placeholderColumn->setSpacing(8);
    placeholderColumn->addWidget(new TextTitleSmall(
        u"Klicke auf einen Platzhalter, um ihn in das aktive Feld einzufügen."_s, {.color = onPrimaryAt(0.8)}));
    for (const EmailPlaceholder& placeholder : SelectionEmailViewModel::placeholders()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        const QString token = placeholder.token;
        auto* chip = new ButtonOutlined(token, {.onPressed = [this, token] { viewModel_->insertPlaceholder(token); },
                                                .small = true});
        chip->setObjectName(u"PlaceholderChip"_s);
        // All chips carry the same object name; the token property tells them apart.
        chip->setProperty("token", token);
        // A tap keeps the focus in the field the token goes into.
        chip->setFocusPolicy(Qt::NoFocus);
        // A focus policy set on the chip does not reach its child widgets, and a child that
        // accepts clicks could still take the focus from the field.
        for (QWidget* inner : chip->findChildren<QWidget*>())
            inner->setFocusPolicy(Qt::NoFocus);
        row->addWidget(chip, 0, Qt::AlignTop);
        row->addWidget(new TextBodyMedium(placeholder.description, {.color = onPrimaryAt(0.9)}), 1);
        placeholderColumn->addLayout(row);
    }
    placeholders_ = new Section(placeholderContent, {.title = u"Platzhalter"_s, .padding = QMargins(16, 16, 16, 16),
                                                     .icon = kDataIcon, .subtitle = u"Verfügbare Felder"_s});

    auto* host = new QWidget;
    grid_ = new QGridLayout(host);
    grid_->setContentsMargins(16, 16, 16, 16);
    grid_->setSpacing(16);

    // The ids are part of the name, so pages for different selections register separately, for
    // example "selection_email_4_8_15".
    const QString id = u"selection_email_"_s + joinedIds(args.patientIds);
    DetailScreen::Options options;
    options.registrationId = id;
    frame_ = new DetailScreen(id, u"E-Mail an Auswahl schicken"_s, host, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    watchFields();
    connect(viewModel_.get(), &ViewModelBase::changed, this, &SelectionEmailScreen::render);
    placeSections();
    render();
}

// Expiring life_ comes first, so a send() still waiting for its answer finds its token dead and
// does not call close(). The view model is shared and may live longer than the page, so its
// signals are cut before dispose(), which then cannot lead into render().
SelectionEmailScreen::~SelectionEmailScreen()
{
    life_.expire();
    viewModel_->disconnect(this);
    // The editors are child widgets and are deleted by the QWidget base, after this class's
    // members are gone. Their handlers use viewModel_, so they have to be disconnected here.
    if (QLineEdit* editor = subject_->lineEdit())
        editor->disconnect(this);
    if (QPlainTextEdit* editor = text_->plainTextEdit())
        editor->disconnect(this);
    viewModel_->dispose();
}

// Reports cursor and selection as a start and an end, which are equal when nothing is selected.
// Both signals are needed, because a selection can change while the cursor stays where it is. A
// field without the expected editor is skipped.
void SelectionEmailScreen::watchFields()
{
    using Field = SelectionEmailViewModel::Field;
    if (QLineEdit* editor = subject_->lineEdit()) {
        editor->installEventFilter(this);
        const auto report = [this, editor] {
            // QLineEdit gives -1 as the selection start when nothing is selected, hence the switch
            // to the cursor position. A bare cursor at 5 reports {5, 5}; three characters selected
            // from position 2 report {2, 5}.
            const int start = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
            viewModel_->setSelection(Field::subject, {start, start + int(editor->selectedText().size())});
        };
        connect(editor, &QLineEdit::cursorPositionChanged, this, report);
        connect(editor, &QLineEdit::selectionChanged, this, report);
    }
    if (QPlainTextEdit* editor = text_->plainTextEdit()) {
        editor->installEventFilter(this);
        const auto report = [this, editor] {
            // QTextCursor returns its own position for both ends when nothing is selected, so no
            // special case is needed here.
            const QTextCursor cursor = editor->textCursor();
            viewModel_->setSelection(Field::text, {cursor.selectionStart(), cursor.selectionEnd()});
        };
        connect(editor, &QPlainTextEdit::cursorPositionChanged, this, report);
        connect(editor, &QPlainTextEdit::selectionChanged, this, report);
    }
}

// Only watches the focus of the two editors; the events always go on to the base class, so typing
// and focus handling stay as they are.
bool SelectionEmailScreen::eventFilter(QObject* watched, QEvent* event)
{
    using Field = SelectionEmailViewModel::Field;
    const bool isSubject = watched == subject_->lineEdit();
    const bool isText = watched == text_->plainTextEdit();
    if ((isSubject || isText) && event->type() == QEvent::FocusIn) {
        viewModel_->setFocusedField(isSubject ? Field::subject : Field::text);
    } else if ((isSubject || isText) && event->type() == QEvent::FocusOut) {
        // A tap on a placeholder hands the focus to the page around it; only another place to type ends
        // the field's turn.
        QWidget* next = QApplication::focusWidget();
        // The casts give null for a null widget. When no widget has the focus, as after a switch
        // to another window, typing is false and the field keeps its turn.
        const bool typing = qobject_cast<QLineEdit*>(next) || qobject_cast<QPlainTextEdit*>(next)
                            || qobject_cast<QTextEdit*>(next) || qobject_cast<QAbstractSpinBox*>(next);
        const Field field = isSubject ? Field::subject : Field::text;
        // Only the field that holds the turn may end it. Going from subject to text, the subject's
        // FocusOut sets none and the FocusIn that follows sets text.
        if (typing && viewModel_->focusedField() == field)
            viewModel_->setFocusedField(Field::none);
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on every show; attachContext() itself makes sure that the data is requested only once.
void SelectionEmailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewModel_->attachContext();
}

void SelectionEmailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSections();
}

// Rebuilds the grid only when the width crosses the limit: 900 pixels still give one column, 901
// give two. The initial -1 differs from both, so the first call always places the sections.
void SelectionEmailScreen::placeSections()
{
    const int wide = width() > kTwoColumnWidth ? 1 : 0;
    if (wide == twoColumns_)
        return;
    twoColumns_ = wide;
    // removeWidget() only takes the sections out of the layout; they stay alive as children of the
    // host and are added again below.
    for (QWidget* part : {left_, static_cast<QWidget*>(selection_), static_cast<QWidget*>(placeholders_)})
        grid_->removeWidget(part);
    // Each arrangement stretches a different row, so the old stretch is cleared first. Otherwise
    // row 2, empty in two columns but holding the placeholders in one, would keep taking the spare
    // height.
    for (int row = 0; row < 4; ++row)
        grid_->setRowStretch(row, 0);
    if (wide) {
        // Spans three rows, so the tall left part does not push the two right sections apart. They
        // use rows 0 and 1, and the empty row 2 takes up the rest of the height.
        grid_->addWidget(left_, 0, 0, 3, 1, Qt::AlignTop);
        grid_->addWidget(selection_, 0, 1, Qt::AlignTop);
        grid_->addWidget(placeholders_, 1, 1, Qt::AlignTop);
        // Two to one: the left column gets two thirds of the spare width.
        grid_->setColumnStretch(0, 2);
        grid_->setColumnStretch(1, 1);
        grid_->setRowStretch(2, 1);
    } else {
        grid_->addWidget(left_, 0, 0, Qt::AlignTop);
        grid_->addWidget(selection_, 1, 0, Qt::AlignTop);
        grid_->addWidget(placeholders_, 2, 0, Qt::AlignTop);
        grid_->setColumnStretch(0, 1);
        // Column 1 is empty now and must not claim any of the width.
        grid_->setColumnStretch(1, 0);
        grid_->setRowStretch(3, 1);
    }
}

// Runs on every change, including each keystroke, so repeated calls have to be harmless:
// renderBar() returns when nothing changed, and syncCursors() skips a line edit whose cursor is
// already right.
void SelectionEmailScreen::render()
{
    const SelectionEmailViewModel& vm = *viewModel_;
    const EmailBodyFormat format = vm.state().format;
    email_format_controls::showFormat(*formatChips_, *text_, format);
    const email_format_controls::PreviewSender sender = email_format_controls::previewSender(vm.office());
    // The preview is filled as a whole from freshly computed texts. Its date is the clock's time
    // at this call, so it moves on with each render.
    preview_->setValues({.senderName = sender.name,
                         .senderAddress = sender.address,
                         .subject = vm.previewSubject(),
                         .bodyHtml = vm.previewBodyHtml(),
                         .footerHtml = vm.previewFooterHtml(),
                         .dateText = DateTimeFormatting::formattedDateTime(DateTime::now(clock_)),
                         .cardTitle = u"Vorschau"_s,
                         .avatarText = vm.previewAvatarLabel(),
                         .displayName = vm.previewRecipientTitle(),
                         .secondLine = vm.previewRecipientEmailLine(),
                         .secondLineMaxLines = 1});
    renderBar();
    syncCursors();
}

// Brings the editors' cursors to the position the view model holds, for example behind an inserted
// placeholder. A real selection, where start and end differ, is left alone. Moving a cursor
// triggers the reports from watchFields(), but setSelection() stores them without notifying, so
// this does not run in a circle.
void SelectionEmailScreen::syncCursors()
{
    using Field = SelectionEmailViewModel::Field;
    if (QLineEdit* editor = subject_->lineEdit()) {
        const SelectionEmailViewModel::Selection wanted = viewModel_->selection(Field::subject);
        // A negative position or one behind the text is ignored: in ten characters 10 is still
        // valid, 11 is not. A leftover selection also counts as a difference, since
        // setCursorPosition() clears it.
        if (wanted.start >= 0 && wanted.start == wanted.end && wanted.start <= int(editor->text().size())
            && (editor->cursorPosition() != wanted.start || editor->hasSelectedText()))
            editor->setCursorPosition(wanted.start);
    }
    if (QPlainTextEdit* editor = text_->plainTextEdit()) {
        const SelectionEmailViewModel::Selection wanted = viewModel_->selection(Field::text);
        if (wanted.start == wanted.end)
            email_format_controls::placeCursor(*editor, wanted.start);
    }
}

// Rebuilds the buttons only when isSending flips. barBuiltSending_ starts empty and so differs
// from both values, which makes the first call build them. Without a bottom bar nothing is
// recorded, so the next render tries again.
void SelectionEmailScreen::renderBar()
{
    const bool sending = viewModel_->state().isSending;
    if (barBuiltSending_ == sending || !frame_->bottomBar())
        return;
    barBuiltSending_ = sending;
    BarButton send{sending ? u"Sendet..."_s : u"Senden"_s, [this] { detach(this->send()); }, kSendIcon, {}};
    // The button loses its handler while a request is running and shows the reason as a hint
    // instead.
    if (sending) {
        send.onPressed = nullptr;
        send.disabledHint = u"Wird gesendet …"_s;
    }
    BarButton cancel{u"Abbrechen"_s, [this] { close(); }, kCancelIcon, {}};
    frame_->bottomBar()->setButtons(cancel, {}, {}, {}, send);
}

// The token and a pointer of its own to the view model live in the coroutine, because the page may
// be destroyed during the wait. After it, no member may be touched before alive has been checked.
// A false result leaves the page open with its input.
QCoro::Task<void> SelectionEmailScreen::send()
{
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<SelectionEmailViewModel> vm = viewModel_;
    const bool sent = co_await vm->send();
    if (!alive || !sent)
        co_return;
    close();
}

void SelectionEmailScreen::close()
{
    if (close_) {
        close_();
        return;
    }
    // Any exception from finding the router or from pop() ends here, so it reaches neither the
    // button's handler nor send().
    try {
        routerOf(this).pop();
    } catch (...) {
    }
}
