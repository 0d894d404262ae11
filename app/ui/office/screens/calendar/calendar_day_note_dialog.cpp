/*
 * Builds the editor for a day's note and returns the typed text through a coroutine.
 * showDayNoteDialog forms the title, passes showDialog a builder for the content inside an alert
 * frame and awaits the answer. The content grows and shrinks its text field through fitNoteHeight
 * on each text change. Saving closes with the field's text, while cancelling and the frame's
 * callback close with nullopt.
 */
#include "app/ui/office/screens/calendar/calendar_day_note_dialog.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kNoteMinLines = 4;
constexpr int kNoteMaxLines = 6;
constexpr int kNotePadding = 16;

} // namespace

// The day is taken in local time, since near midnight the UTC date can be a different one. Day and
// month are padded to two digits, so 5 becomes "05".
QString dayNoteDialogTitle(const DateTime& day)
{
    const DateTime local = day.toLocal();
    return u"Tagesnotiz %1.%2.%3"_s.arg(local.day(), 2, 10, QChar(u'0'))
        .arg(local.month(), 2, 10, QChar(u'0'))
        .arg(local.year());
}

DayNoteDialogContent::DayNoteDialogContent(const QString& note, const std::optional<QString>& holiday,
                                           DialogClose<QString> close, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The presence of a value decides, not its content: an empty name would still show the
    // heading.
    if (holiday) {
        holiday_ = new QWidget;
        auto* block = new QVBoxLayout(holiday_);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(6);
        block->addWidget(new TextTitleSmall(u"Feiertag"_s, {.color = ThemeHelpers::onPrimary()}, 600));
        block->addWidget(new TextBodySmall(*holiday, {.color = ThemeHelpers::onPrimary()}));
        column->addWidget(holiday_);
        column->addSpacing(16);
    }

    note_ = new QPlainTextEdit(note);
    note_->setPlaceholderText(u"Tagesnotiz eingeben"_s);
    note_->setFont(ThemeHelpers::bodyMedium().font);
    note_->setFrameShape(QFrame::NoFrame);
    // Without the document's own margin the style sheet's padding is the inset that fitNoteHeight
    // has to reckon with.
    note_->document()->setDocumentMargin(0);
    note_->setStyleSheet(u"QPlainTextEdit { background: %1; color: %2; border: none; border-radius: 24px; padding: %3px; }"_s
                             .arg(ThemeHelpers::white().name(), ThemeHelpers::black().name())
                             .arg(kNotePadding));
    column->addWidget(note_);
    connect(note_, &QPlainTextEdit::textChanged, this, &DayNoteDialogContent::fitNoteHeight);
    // The preset text came in through the constructor, before the signal was connected, so the
    // first height has to be set by hand.
    fitNoteHeight();
    note_->setFocus();
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new ButtonPrimary(u"Abbrechen"_s, {.onPressed = [close] { close(std::nullopt); }, .icon = Symbols::close});
    save_ = new ButtonPrimary(u"Speichern"_s, {.onPressed = [this, close] { close(note_->toPlainText()); },
                                              .icon = Symbols::check});
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
}

void DayNoteDialogContent::fitNoteHeight()
{
    // Four lines at least, six at most; longer notes scroll.
    const int lineHeight = QFontMetrics(note_->font()).lineSpacing();
    // A plain text document measures its height in lines and not in pixels, wrapped lines
    // included, so the value can be clamped as a line count.
    const int lines = std::clamp(int(std::ceil(note_->document()->size().height())), kNoteMinLines, kNoteMaxLines);
    // The padding counts twice, for top and bottom. With a line height of 20, a two-line note gets
    // 4 * 20 + 32 + 4 = 116 pixels and a nine-line note 6 * 20 + 32 + 4 = 156.
    note_->setFixedHeight(lines * lineHeight + 2 * kNotePadding + 4);
}

QCoro::Task<std::optional<QString>> showDayNoteDialog(QWidget* context, DateTime day, QString note,
                                                      std::optional<QString> holiday)
{
    const QString title = dayNoteDialogTitle(day);
    // Title, note and holiday are copied into the builder, so it does not depend on the
    // coroutine's parameters.
    std::function<QWidget*(DialogClose<QString>)> build = [title, note, holiday](DialogClose<QString> close) -> QWidget* {
        auto* content = new DayNoteDialogContent(note, holiday, close);
        return new DialogAlertContent({.title = title, .content = content, .contentOnly = true},
                                      [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<QString>> shown = showDialog<QString>(context, std::move(build));
    co_return co_await shown;
}
