/*
 * Builds the editing page once around a shared view model and from then on only updates it: each
 * changed signal runs render(), which shows or hides parts, swaps the save button and schedules
 * the preview. Typing goes straight into the view model's text controller, while the user's cursor
 * is reported separately so that a clicked placeholder lands in the right spot. Saving and
 * cancelling are coroutines that ask in a dialog and check a life token after each wait, because
 * the page may be gone by then.
 */
#include "app/ui/office/screens/office/documents/practice_document_editor_screen.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/documents/practice_document_text.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSaveIcon{0xE161};
constexpr Symbol kWarningIcon{0xE002};
constexpr Symbol kTextIcon{0xE262};
constexpr Symbol kPlaceholderIcon{0xE54E};
constexpr Symbol kPreviewIcon{0xE8F4};
constexpr int kDocumentEditorWidth = 900;

Section* section(QWidget* child, const QString& title, const QString& subtitle, Symbol icon, QWidget* trailing = nullptr)
{
    Section::Options options;
    options.title = title;
    options.subtitle = subtitle;
    options.icon = icon;
    options.padding = QMargins(16, 8, 16, 16);
    options.trailing = trailing;
    return new Section(child, options);
}

QWidget* column(const QList<QWidget*>& children, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

TextBodyMedium* note(const QString& text)
{
    return new TextBodyMedium(text);
}

} // namespace

PracticeDocumentEditorScreen::PracticeDocumentEditorScreen(std::shared_ptr<PracticeDocumentEditorViewModel> viewModel,
                                                           std::shared_ptr<ToastService> toasts, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), toasts_(std::move(toasts))
{
    setObjectName(u"PracticeDocumentEditorScreen"_s);
    viewModel_->setDialogParent(this);
    const QString tag = heroTagFor(viewModel_->documentType());

    DetailScreen::Options options;
    options.registrationId = tag;
    // The button callbacks are stored in the frame and start coroutines, so they test this token
    // before they touch the page.
    const LifeGuard::Token alive = life_.token();
    options.a = {u"Abbrechen"_s,
                 [this, alive] {
                     if (alive)
                         detach(onCancel());
                 },
                 Symbols::close, {}};
    options.primary = {u"Speichern"_s,
                       [this, alive] {
                           if (alive)
                               detach(onSave());
                       },
                       kSaveIcon, {}};
    // buildBody() runs while the frame is being made, so the widgets exist before the signals are
    // connected and render() uses them unchecked.
    frame_ = new DetailScreen(tag, viewModel_->title(), buildBody(), std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &PracticeDocumentEditorScreen::render);
    connect(viewModel_.get(), &PracticeDocumentEditorViewModel::cursorRequested, this,
            &PracticeDocumentEditorScreen::placeCursor);
    render();
}

PracticeDocumentEditorScreen::~PracticeDocumentEditorScreen()
{
    // The order matters: waiting coroutines first learn that the page is gone, then the signals
    // are cut so that neither dispose() nor a save still holding the view model can call render()
    // on a half-destroyed page.
    life_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

QWidget* PracticeDocumentEditorScreen::buildBody()
{
    PracticeDocumentEditorViewModel* vm = viewModel_.get();

    warning_ = section(note(u"Sobald der Text gespeichert ist, gilt eine neue Fassung. Bereits erteilte Unterschriften "
                            "decken sie nicht ab — jeder Patient unterschreibt sie beim nächsten Fragebogen erneut."_s),
                       u"Folge der Änderung"_s, u"Alle Patienten unterschreiben neu"_s, kWarningIcon);
    warning_->setObjectName(u"documentChangeWarning"_s);

    // The field works on the view model's own controller, so typed text needs no copying in either
    // direction.
    input_ = new FieldInput({.controller = vm->textController, .hint = u"Text eingeben"_s, .dark = true,
                             .minLines = 12, .maxLines = 100000});
    if (QPlainTextEdit* edit = textEdit()) {
        // Only the user's own cursor counts: a text set from outside puts Qt's cursor at the start.
        const auto track = [vm, edit] {
            if (!edit->hasFocus())
                return;
            const QTextCursor cursor = edit->textCursor();
            // Without a selection, start and end are equal: a cursor at 5 is reported as (5, 5),
            // which makes the next placeholder an insertion and not a replacement.
            vm->setSelection(cursor.selectionStart(), cursor.selectionEnd());
        };
        // Both signals are needed, since the selection can change while the cursor position stays
        // the same.
        connect(edit, &QPlainTextEdit::cursorPositionChanged, this, track);
        connect(edit, &QPlainTextEdit::selectionChanged, this, track);
    }
    reset_ = new ButtonOutlined(u"Auf Standard zurücksetzen"_s, {.onPressed = [vm] { vm->resetToDefault(); }, .small = true});
    Section* text = section(
        column({input_, note(u"Eine Zeile mit „# \" davor wird zur Überschrift, eine mit „- \" zum Aufzählungspunkt. "
                             "Leerzeilen trennen Absätze."_s)},
               12),
        u"Text"_s, u"Wortlaut der Praxis"_s, kTextIcon, reset_);

    QList<QWidget*> placeholderRows{note(u"Platzhalter zieht die App aus den Praxiseinstellungen — so stimmt der Text "
                                         "auch nach einem Umzug noch. Zum Einfügen anklicken."_s)};
    for (const PracticeDocumentPlaceholder& entry : practiceDocumentPlaceholders()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        const QString placeholder = entry.placeholder;
        auto* chip = new ButtonOutlined(placeholder, {.onPressed = [vm, placeholder] { vm->insertPlaceholder(placeholder); },
                                                      .small = true});
        chip->setObjectName(placeholder);
        chips_ << chip;
        line->addWidget(chip);
        line->addWidget(new TextBodyMedium(entry.description), 1, Qt::AlignVCenter);
        placeholderRows << row;
    }
    Section* placeholders =
        section(column(placeholderRows, 8), u"Platzhalter"_s, u"Praxisdaten"_s, kPlaceholderIcon);

    auto* previewHost = new QWidget;
    previewLayout_ = new QVBoxLayout(previewHost);
    previewLayout_->setContentsMargins(0, 0, 0, 0);
    Section* preview = section(previewHost, u"Vorschau"_s, u"So sieht es der Patient"_s, kPreviewIcon);

    auto* body = column({warning_, text, placeholders, preview}, 16);
    body->setMaximumWidth(kDocumentEditorWidth);
    auto* host = new QWidget;
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    hostLayout->addStretch(1);
    // The large stretch factor gives the column nearly all the width until its maximum is reached.
    // In a page 1200 wide, 1168 remain inside the margins, so the column takes 900 and the equal
    // stretches share the other 268, which centres it.
    hostLayout->addWidget(body, 100, Qt::AlignTop);
    hostLayout->addStretch(1);
    return host;
}

// Null before buildBody() has made the field, and when its editor is not a QPlainTextEdit. Callers
// have to test the result.
QPlainTextEdit* PracticeDocumentEditorScreen::textEdit() const
{
    return input_ ? qobject_cast<QPlainTextEdit*>(input_->editor()) : nullptr;
}

void PracticeDocumentEditorScreen::render()
{
    const PracticeDocumentEditorViewModel& vm = *viewModel_;
    warning_->setVisible(vm.hasChanges());
    reset_->setVisible(!vm.isDefault());
    const bool saving = vm.state().isSaving;
    // lastSaving_ moves only together with the buttons. While there is no bottom bar it keeps its
    // old value, and the next pass tries again.
    if (saving != lastSaving_ && frame_->bottomBar()) {
        lastSaving_ = saving;
        const LifeGuard::Token alive = life_.token();
        BarButton cancel = frame_->options().a;
        // During a save the button gets another label and an empty callback, so a second press
        // starts nothing; afterwards the callback is put back.
        BarButton save{saving ? u"Speichert..."_s : u"Speichern"_s,
                       saving ? std::function<void()>() : [this, alive] {
                           if (alive)
                               detach(onSave());
                       },
                       kSaveIcon, {}};
        frame_->bottomBar()->setButtons(cancel, {}, {}, {}, save);
    }
    // The preview follows the text once per turn of the event loop, however many keys came in.
    if (vm.previewText() != previewed_ && !previewPending_) {
        // Further changes in the same turn find this flag set and add no second timer. The rebuild
        // reads the text when it runs, so it still shows the latest one. previewed_ starts empty,
        // so preview() stays null until the filled text is first non-empty.
        previewPending_ = true;
        const LifeGuard::Token alive = life_.token();
        QTimer::singleShot(0, this, [this, alive] {
            if (alive)
                rebuildPreview();
        });
    }
}

void PracticeDocumentEditorScreen::rebuildPreview()
{
    previewPending_ = false;
    const PracticeDocumentEditorViewModel& vm = *viewModel_;
    previewed_ = vm.previewText();
    const DateTime now = DateTime::now();
    auto* paper = new PracticeDocumentPaper(
        vm.documentType(), previewed_,
        {.appendixBlocks = practiceDocumentAppendixBlocks(vm.documentType()), .place = QString(), .date = now});
    if (paper_) {
        // deleteLater() leaves the old sheet alive until control returns to the event loop. Taking
        // it out of the layout first keeps it from holding a place beside the new one.
        previewLayout_->removeWidget(paper_);
        paper_->deleteLater();
    }
    paper_ = paper;
    previewLayout_->addWidget(paper_);
}

void PracticeDocumentEditorScreen::placeCursor(int position)
{
    QPlainTextEdit* edit = textEdit();
    if (!edit)
        return;
    QTextCursor cursor = edit->textCursor();
    // Clipped to the current text because Qt refuses a position beyond the end: 30 in a text of 24
    // characters becomes 24. Moving the cursor this way also drops a selection.
    cursor.setPosition(std::min(position, static_cast<int>(edit->toPlainText().size())));
    edit->setTextCursor(cursor);
}

QCoro::Task<void> PracticeDocumentEditorScreen::onSave()
{
    // hasChanges() is also false before the first list of documents has arrived, so pressing save
    // then just closes the page.
    if (!viewModel_->hasChanges()) {
        close();
        co_return;
    }
    const LifeGuard::Token alive = life_.token();
    // The view model outlives this page while the save runs.
    const std::shared_ptr<PracticeDocumentEditorViewModel> vm = viewModel_;
    const QString message = u"Mit dem geänderten Text gilt eine neue Fassung der "_s + vm->title()
                            + u". Bereits erteilte Unterschriften decken sie nicht ab — jeder Patient unterschreibt "
                              "sie beim nächsten Fragebogen erneut."_s;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, {.title = u"Alle Patienten unterschreiben neu"_s,
                                                                       .message = message,
                                                                       .maxWidth = 380,
                                                                       .primaryLabel = u"Speichern"_s,
                                                                       .cancelLabel = u"Abbrechen"_s});
    const std::optional<bool> confirmed = co_await asking;
    // A dialog dismissed without an answer gives an empty optional, which counts as a refusal like
    // an explicit no.
    if (!alive || confirmed != true)
        co_return;
    QCoro::Task<bool> saving = vm->save();
    const bool saved = co_await saving;
    // The token is tested first because isVisible() needs a live page. A page hidden in the
    // meantime shows no toast and closes nothing, which could otherwise pop a different page.
    if (!alive || !isVisible())
        co_return;
    if (saved) {
        toasts_->logInfo(this, u"Neue Fassung gespeichert."_s);
        close();
    } else {
        toasts_->logError(this, u"Text konnte nicht gespeichert werden."_s);
    }
}

QCoro::Task<void> PracticeDocumentEditorScreen::onCancel()
{
    if (!viewModel_->hasChanges()) {
        close();
        co_return;
    }
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<std::optional<bool>> asking = DialogDiscardChanges::show(this);
    const std::optional<bool> discard = co_await asking;
    if (alive && discard == true)
        close();
}

void PracticeDocumentEditorScreen::close()
{
    // A callback set from outside wins over the router. Nothing may follow the call, since it may
    // have destroyed the page.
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
