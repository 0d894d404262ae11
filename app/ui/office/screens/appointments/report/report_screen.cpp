/*
 * Lays out the report page and connects its text field with the view model in both directions.
 * Edits go from the field to the view model; replaced texts come back through textReplaced, and
 * other state changes request a later render. The render adjusts the draft notice, the button
 * texts and the bottom bar, comparing with what was last shown to avoid needless rebuilding. The
 * buttons start view model coroutines detached, so the page never waits for them.
 */
#include "app/ui/office/screens/appointments/report/report_screen.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/appointments/report/report_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSaveSymbol{0xE161};
constexpr Symbol kCancelReportSymbol{0xE5CD};
constexpr Symbol kAiSymbol{0xE65F};
constexpr Symbol kReportSectionSymbol{0xE873};
// The field stays at least this many lines high, even when the report is empty.
constexpr int kMinLines = 8;

} // namespace

ReportScreen::ReportScreen(std::shared_ptr<ReportViewModel> viewModel, QString appointmentDate, QString prescriptionDate,
                           QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      appointmentDate_(std::move(appointmentDate)),
      prescriptionDate_(std::move(prescriptionDate)),
      renderLater_(this, [this] { render(); })
{
    setObjectName(u"ReportScreen"_s);
    viewModel_->setDialogParent(this);
    // The button callbacks capture this raw pointer; viewModel_ keeps the object alive for as long
    // as the page exists.
    ReportViewModel* vm = viewModel_.get();

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextBodySmall(u"Bericht"_s, TextOptions{.color = ThemeHelpers::onPrimary()}));
    column->addSpacing(4);
    // A stored draft is restored while the view model is constructed, before the page can connect
    // to its signals, so the field has to start from the view model's current text.
    field_ = new QPlainTextEdit(vm->text());
    field_->setObjectName(u"ReportField"_s);
    field_->setAccessibleName(u"Bericht"_s);
    field_->setStyleSheet(u"QPlainTextEdit { background: transparent; color: %1; border: 1px solid %2; border-radius: 12px; "
                          u"padding: 8px; }"_s
                              .arg(ThemeHelpers::onPrimary().name(), ThemeHelpers::white(0.6).name(QColor::HexArgb)));
    // fitField makes the field as tall as its text, so it needs no scroll bar of its own.
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(field_);
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    improve_ = new ButtonOutlined(u"Mit KI verbessern"_s, {.onPressed = [vm] { detach(vm->improveReportWithAi()); },
                                                          .icon = kAiSymbol});
    buttons->addWidget(improve_);
    // Without a previous report the button is not created and previous_ stays null, which render
    // has to check.
    if (vm->hasPreviousReport()) {
        previous_ = new ButtonOutlined(u"Vorherigen übernehmen"_s, {.onPressed = [vm] { vm->applyPreviousReport(); }});
        buttons->addWidget(previous_);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Decided once while the page is built; the notice does not vanish if the appointment begins
    // while the page is open.
    if (vm->keepsPlannedStatus()) {
        column->addSpacing(16);
        auto* future = new TextBodyMedium(u"Der Termin liegt in der Zukunft – Status bleibt geplant."_s,
                                          TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()});
        future->setObjectName(u"FutureNotice"_s);
        column->addWidget(future);
    }

    draftNotice_ = new QWidget;
    draftNotice_->setObjectName(u"DraftNotice"_s);
    auto* notice = new QVBoxLayout(draftNotice_);
    notice->setContentsMargins(0, 16, 0, 16);
    notice->setSpacing(8);
    notice->addWidget(new TextBodyMedium(u"Ungespeicherter Entwurf wiederhergestellt."_s,
                                         TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()}));
    discard_ = new ButtonOutlined(u"Entwurf verwerfen"_s, {.onPressed = [vm] { detach(vm->discardDraft()); }});
    notice->addWidget(discard_, 0, Qt::AlignHCenter);
    column->addWidget(draftNotice_);
    draftNotice_->hide();

    auto* section = new Section(body, {.title = u"Bericht"_s, .padding = QMargins(16, 8, 16, 16), .icon = kReportSectionSymbol});
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 80);
    pageColumn->addWidget(section);

    DetailScreen::Options options;
    options.registrationId = u"report_"_s + QString::number(vm->state().appointmentId);
    options.primary = {.label = u"Speichern"_s, .onPressed = [vm] { detach(vm->saveReport()); }, .icon = kSaveSymbol};
    options.a = {.label = u"Abbrechen"_s, .onPressed = [vm] { detach(vm->cancel()); }, .icon = kCancelReportSymbol};
    // Remembering the initial label keeps the first applyActions from setting the same buttons
    // again.
    shownPrimary_ = options.primary.label;
    frame_ = new DetailScreen(u"report_"_s + QString::number(vm->state().appointmentId),
                              title(appointmentDate_, prescriptionDate_), page, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // This also fires when the view model replaces the text, so the height is refitted in both
    // cases.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        viewModel_->onTextEdited(field_->toPlainText());
        fitField();
    });
    connect(vm, &ReportViewModel::textReplaced, this, [this](const QString& text) {
        // Setting the same text again would reset the document and its undo history for nothing.
        // The cursor goes to the end either way.
        if (field_->toPlainText() != text)
            field_->setPlainText(text);
        QTextCursor cursor = field_->textCursor();
        cursor.movePosition(QTextCursor::End);
        field_->setTextCursor(cursor);
    });
    connect(vm, &ReportViewModel::focusRequested, this, [this] {
        if (field_->isVisible())
            field_->setFocus(Qt::OtherFocusReason);
    });
    connect(vm, &ViewModelBase::changed, this, [this] { renderLater_.request(); });
    fitField();
    // Needed even though changes are connected above: a draft restored during construction has
    // already set draftRestored, and no signal for it will follow.
    render();
}

// Closing comes before disposing so that a pending draft is still written. The page does this
// itself because another owner of the shared pointer could delay the view model's destructor.
ReportScreen::~ReportScreen()
{
    viewModel_->close();
    viewModel_->dispose();
}

QString ReportScreen::title(const QString& appointmentDate, const QString& prescriptionDate)
{
    // A date of blanks counts as missing: " " and "01.03.2025" give "Bericht — Rezept 01.03.2025".
    const QString appointment = appointmentDate.trimmed();
    const QString prescription = prescriptionDate.trimmed();
    if (appointment.isEmpty() && prescription.isEmpty())
        return u"Bericht"_s;
    if (appointment.isEmpty())
        return u"Bericht — Rezept "_s + prescription;
    if (prescription.isEmpty())
        return u"Bericht zum Termin "_s + appointment;
    return u"Bericht zum Termin "_s + appointment + u" · Rezept "_s + prescription;
}

QString ReportScreen::primaryLabel() const
{
    return shownPrimary_;
}

// Adds up the wrapped lines of all paragraphs, counting at least one for each, and keeps one line
// spare. With a line height of 20, paragraphs of 7 and 3 lines give 11 * 20 + 24 = 244 pixels; an
// empty text gives 8 * 20 + 24 = 184.
void ReportScreen::fitField()
{
    const int lineHeight = field_->fontMetrics().lineSpacing();
    int lines = 0;
    for (QTextBlock block = field_->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    field_->setFixedHeight(std::max(kMinLines, lines + 1) * lineHeight + 24);
}

void ReportScreen::render()
{
    // Reported on each render, including the direct one from the constructor, so the helper knows
    // that it has run.
    renderLater_.ran();
    const ReportViewModel& vm = *viewModel_;
    draftNotice_->setVisible(vm.state().draftRestored);
    const bool improving = vm.isImproving();
    // The buttons are touched only when the state flips. During the rewrite, taking over the
    // previous report and discarding are disabled, since the arriving result would overwrite their
    // text.
    if (improving != shownImproving_) {
        shownImproving_ = improving;
        improve_->button()->setText(improving ? u"KI läuft..."_s : u"Mit KI verbessern"_s);
        if (previous_)
            previous_->button()->setEnabled(!improving);
        discard_->button()->setEnabled(!improving);
    }
    applyActions();
}

void ReportScreen::applyActions()
{
    ReportViewModel* vm = viewModel_.get();
    const QString label = vm->state().isSaving ? u"Speichert..."_s : u"Speichern"_s;
    // Without a bottom bar shownPrimary_ keeps its old value, so the next render tries again.
    if (label == shownPrimary_ || !frame_->bottomBar())
        return;
    shownPrimary_ = label;
    BarButton primary{.label = label, .icon = kSaveSymbol};
    // While saving, the primary button has no handler. The cancel button must be passed again
    // because setButtons takes the whole set.
    if (!vm->state().isSaving)
        primary.onPressed = [vm] { detach(vm->saveReport()); };
    frame_->bottomBar()->setButtons({.label = u"Abbrechen"_s, .onPressed = [vm] { detach(vm->cancel()); }, .icon = kCancelReportSymbol},
                                    {}, {}, {}, primary);
}
