/*
 * Walks an import through its steps, with state_ as the single source for what is on screen: each
 * step copies it, changes the copy and hands it to setState, which redraws the body. pickFile
 * supplies the table and a detected column, chooseColumn replaces that column by hand, and
 * confirmAndSubmit turns both into addresses, asks, sends them and leaves a result in place of the
 * table. The asynchronous steps hold a QPointer to the widget and test it after each wait, because
 * the page can be closed while a dialog or request is open.
 */
#include "app/ui/office/screens/communication/unsubscribe_import_section.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kUnsubscribeSymbol{0xE0EB};
constexpr Symbol kUploadSymbol{0xE2C6};
constexpr int kDialogWidth = 380;

// Only a count of one takes the singular, so 0 reads "0 Adressen".
QString addressesText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" Adresse"_s : u" Adressen"_s);
}

QString patientsText(int count)
{
    return QString::number(count) + (count == 1 ? u" Patient"_s : u" Patienten"_s);
}

// The body can hold two of these at once, one for a column without addresses and one for
// state_.error, so a lookup by this object name may find more than one label.
TextBodyMedium* errorText(const QString& text)
{
    auto* label = new TextBodyMedium(text, {.color = ThemeHelpers::error()});
    label->setObjectName(u"UnsubscribeError"_s);
    return label;
}

// The row is created without a parent; the layout it is added to gives it one. The stretch of 1
// lets the text take the width the indicator leaves.
QWidget* progressRow(const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 20, 2));
    layout->addWidget(new TextBodyMedium(text), 1);
    return row;
}

} // namespace

UnsubscribeImportSection::UnsubscribeImportSection(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new TextBodyMedium(
        u"CSV- oder Excel-Datei mit den E-Mail-Adressen, die den Newsletter abbestellt haben. Die Spalte mit den "
        "Adressen wird an der Überschrift erkannt. Alle Patienten dieser Praxis mit einer dieser Adressen bekommen "
        "danach keinen Newsletter mehr; Terminerinnerung, Geburtstagsgruß, Bewertungsanfrage und "
        "Folgerezept-Erinnerung bleiben unverändert."_s));
    // An inner layout for the one widget that render swaps, so the explanation above it stays in
    // place while the state changes.
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyLayout_);

    auto* card = new Section(content, {.title = u"Abbestellungen übernehmen"_s,
                                       .padding = QMargins(16, 16, 16, 16),
                                       .icon = kUnsubscribeSymbol,
                                       .subtitle = u"Liste aus einem anderen Newsletter-Dienst"_s});
    card->setObjectName(u"UnsubscribeImportSection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // Draws the empty state, which offers the file button. It has to come after bodyLayout_ is
    // created, since render adds to it.
    render();
}

// Worked out anew from table and column on each call. The count on the page and the list that
// confirmAndSubmit sends both come from here, so they agree for the same state.
QStringList UnsubscribeImportSection::emails() const
{
    if (!state_.table || !state_.column)
        return {};
    return UnsubscribeImportService::collectEmails(*state_.table, *state_.column);
}

// With 3 patients unsubscribed, 5 addresses read and 2 without a match, the lines are "3 Patienten
// vom Newsletter abgemeldet." and "2 von 5 Adressen ohne Treffer in dieser Praxis."; with none
// unmatched, the second becomes "Alle 5 Adressen hatten eine Akte."
QStringList UnsubscribeImportSection::resultLines(const UnsubscribeImportResult& result)
{
    const QString first = patientsText(result.unsubscribed) + u" vom Newsletter abgemeldet."_s;
    const QString second = result.withoutMatch == 0
        ? u"Alle "_s + QString::number(result.read) + u" Adressen hatten eine Akte."_s
        : QString::number(result.withoutMatch) + u" von "_s + addressesText(result.read)
            + u" ohne Treffer in dieser Praxis."_s;
    return {first, second};
}

// The index counts from 0 and the fallback label from 1, so column 2 without a header reads
// "Spalte 3". An index outside the list is handled like an empty header instead of being read.
QString UnsubscribeImportSection::columnLabel(const QStringList& headers, int column)
{
    const QString header = column >= 0 && column < headers.size() ? headers[column] : QString();
    return header.isEmpty() ? u"Spalte "_s + QString::number(column + 1) : header;
}

// Moves the state in two steps: first the parsed table with detecting set, then the column once
// detection returns. A cancelled choice leaves the state as it was.
QCoro::Task<void> UnsubscribeImportSection::pickFile()
{
    if (!d_.files)
        co_return;
    QPointer<UnsubscribeImportSection> self(this);
    QStringList extensions{u"csv"_s, u"xlsx"_s};
    QCoro::Task<std::optional<PickedImageFile>> picking = d_.files->pickFile(std::move(extensions));
    const std::optional<PickedImageFile> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    // Only the error changes here; a table or result already in the state stays, unlike in the
    // branch for a file that cannot be parsed.
    if (!picked->bytes || picked->bytes->isEmpty()) {
        State next = state_;
        next.error = u"Datei konnte nicht gelesen werden."_s;
        setState(std::move(next));
        co_return;
    }
    std::optional<PatientImportTable> table;
    // A parse error is only logged. It leaves the table empty, so it ends in the same message as a
    // file with a header but no rows.
    try {
        table = PatientImportService::parseBytes(*picked->bytes, picked->name);
    } catch (...) {
        devLog(u"❌ Abbestell-Liste konnte nicht gelesen werden: "_s + describeError(std::current_exception()));
    }
    if (!table || table->rows.isEmpty()) {
        State next = state_;
        // Dropping the table takes the body back to the file button, with the error shown above
        // it.
        next.table.reset();
        next.column.reset();
        next.result.reset();
        next.error = u"Die Datei enthält keine lesbare Tabelle. Erwartet wird eine Kopfzeile und mindestens eine "
                     "Zeile mit einer E-Mail-Adresse (CSV oder Excel .xlsx)."_s;
        setState(std::move(next));
        co_return;
    }
    // Published before the wait so the file name and the progress row appear at once. The old
    // column has to go with the old table, because its index means nothing in the new one.
    State next = state_;
    next.table = *table;
    next.column.reset();
    next.result.reset();
    next.error.reset();
    next.detecting = true;
    setState(std::move(next));

    // The service is optional for detection: without it, the column is guessed from the cell
    // values alone.
    std::optional<int> detected;
    if (d_.service)
        detected = co_await d_.service->detectEmailColumn(*table);
    else
        detected = UnsubscribeImportService::guessEmailColumnFromValues(*table);
    if (!self)
        co_return;
    // Starts again from the current state, not from the copy made before the wait, so fields this
    // step does not set keep what they were given meanwhile.
    next = state_;
    next.detecting = false;
    // May be empty. The table stays, so the drop-down still appears and the user can choose a
    // column despite the error.
    next.column = detected;
    if (!detected)
        next.error = u"In der Datei wurde keine Spalte mit E-Mail-Adressen erkannt. Spalte bitte von Hand wählen."_s;
    setState(std::move(next));
}

// Leaves submitting alone, as confirmAndSubmit sets and clears that flag itself.
void UnsubscribeImportSection::reset()
{
    State next = state_;
    next.table.reset();
    next.column.reset();
    next.detecting = false;
    next.result.reset();
    next.error.reset();
    setState(std::move(next));
}

// An index without a header is ignored, so a choice by hand cannot put an invalid column into the
// state. A valid one also clears the message about failed detection.
void UnsubscribeImportSection::chooseColumn(int column)
{
    if (!state_.table || column < 0 || column >= state_.table->headers.size())
        return;
    State next = state_;
    next.column = column;
    next.error.reset();
    setState(std::move(next));
}

QCoro::Task<void> UnsubscribeImportSection::confirmAndSubmit()
{
    // Taken before the question and sent unchanged afterwards, so the number in the dialog matches
    // the list that goes out even if the state changes while it is open.
    const QStringList addresses = emails();
    if (addresses.isEmpty() || !state_.table || !state_.column || !d_.service)
        co_return;
    QPointer<UnsubscribeImportSection> self(this);
    const QString header = columnLabel(state_.table->headers, *state_.column);
    DialogAlert::Options ask{.title = u"Vom Newsletter abmelden"_s,
               .message = addressesText(addresses.size()) + u" aus der Spalte „"_s + header
                   + u"\". Alle Patienten dieser Praxis mit einer dieser Adressen bekommen danach keinen "
                     "Newsletter mehr. Terminerinnerung, Geburtstagsgruß, Bewertungsanfrage und "
                     "Folgerezept-Erinnerung bleiben unverändert. Wieder anmelden lässt sich nur einzeln im "
                     "Patienten-Detail."_s,
               .maxWidth = kDialogWidth,
               .primaryLabel = u"Abmelden"_s,
               .cancelLabel = u"Abbrechen"_s,
               .primaryIcon = kUnsubscribeSymbol,
               .destructive = true};
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(ask));
    const std::optional<bool> confirmed = co_await std::move(asking);
    // An empty answer also differs from true, so a dialog closed without a choice counts as a
    // refusal.
    if (!self || confirmed != true)
        co_return;

    // While submitting is set, buildBody shows nothing but the progress row, so the page has no
    // button left to start a second run.
    State next = state_;
    next.submitting = true;
    next.error.reset();
    setState(std::move(next));
    try {
        const UnsubscribeImportResult result = co_await d_.service->unsubscribe(addresses);
        if (!self)
            co_return;
        // Without a table, buildBody returns to its first view, where the result lines stand above
        // the file button.
        next = state_;
        next.result = result;
        next.submitting = false;
        next.table.reset();
        next.column.reset();
        setState(std::move(next));
        if (d_.toasts)
            d_.toasts->logInfo(this, patientsText(result.unsubscribed) + u" vom Newsletter abgemeldet."_s);
    } catch (...) {
        devLog(u"❌ Abbestell-Import fehlgeschlagen: "_s + describeError(std::current_exception()));
        if (!self)
            co_return;
        // Table and column are kept on failure, so the same list can be sent again without picking
        // the file anew.
        next = state_;
        next.submitting = false;
        next.error = u"Die Abmeldung konnte nicht gespeichert werden. Bitte später erneut versuchen."_s;
        setState(std::move(next));
        if (d_.toasts)
            d_.toasts->logError(this, u"Abmeldung konnte nicht gespeichert werden."_s);
    }
}

// The one place that assigns state_; going around it would leave the page showing the old state.
void UnsubscribeImportSection::setState(State state)
{
    state_ = std::move(state);
    render();
}

// The old body is hidden and deleted later, not at once, because a press inside it can lead here:
// "Abbrechen" calls reset directly, and its button must survive until its handler returns.
void UnsubscribeImportSection::render()
{
    QWidget* next = buildBody();
    if (body_) {
        bodyLayout_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = next;
    bodyLayout_->addWidget(body_);
}

// The order of the checks decides the view: a running submission hides everything else, then a
// missing table leads to the file button, then detection shows its progress, and only after that
// come the column choice and the buttons. Result lines therefore appear only while no table is
// loaded.
QWidget* UnsubscribeImportSection::buildBody()
{
    auto* body = new QWidget;
    body->setObjectName(u"UnsubscribeImportBody"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (state_.submitting) {
        column->addWidget(progressRow(u"Patienten werden abgemeldet …"_s));
        return body;
    }
    if (!state_.table) {
        if (state_.result) {
            for (const QString& line : resultLines(*state_.result))
                column->addWidget(new TextBodyMedium(line));
        }
        if (state_.error)
            column->addWidget(errorText(*state_.error));
        auto* pick = new ButtonPrimary(u"Datei wählen"_s, {.onPressed = [this] { detach(pickFile()); },
                                                          .icon = kUploadSymbol});
        pick->setObjectName(u"UnsubscribePickFile"_s);
        auto* row = new QHBoxLayout;
        row->addWidget(pick);
        row->addStretch(1);
        column->addLayout(row);
        return body;
    }
    column->addWidget(new TextTitleSmall(state_.table->fileName));
    if (state_.detecting) {
        column->addWidget(progressRow(u"Spalte wird erkannt …"_s));
        return body;
    }
    // A copy, which the label function below captures by value, so its labels do not depend on
    // state_ once the table has been replaced.
    const QStringList headers = state_.table->headers;
    // The choices are indexes and not header texts, so two columns with the same header remain
    // separate entries.
    QList<int> columns;
    for (int i = 0; i < headers.size(); ++i)
        columns << i;
    auto* dropdown = new FieldDropDown<int>(
        {.label = u"Spalte mit den E-Mail-Adressen"_s,
         .items = columns,
         .value = state_.column,
         .itemLabel = [headers](const int& column) { return columnLabel(headers, column); },
         .onChanged =
             [this](const int& column) {
                 // The list belongs to the field, which the rebuild deletes: choose after the click.
                 QMetaObject::invokeMethod(this, [this, column] { chooseColumn(column); }, Qt::QueuedConnection);
             },
         .onPrimary = true});
    dropdown->setObjectName(u"UnsubscribeColumn"_s);
    column->addWidget(dropdown);
    const QStringList addresses = emails();
    if (addresses.isEmpty())
        column->addWidget(errorText(u"In dieser Spalte steht keine E-Mail-Adresse."_s));
    else
        column->addWidget(new TextBodyMedium(addressesText(addresses.size()) + u" gefunden."_s));
    if (state_.error)
        column->addWidget(errorText(*state_.error));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [this] { reset(); }});
    cancel->setObjectName(u"UnsubscribeCancel"_s);
    row->addWidget(cancel);
    // With no addresses the button gets a hint and no action, which keeps an empty list from
    // reaching the question; confirmAndSubmit checks for it again.
    ButtonPrimaryOptions submitOptions{.icon = kUnsubscribeSymbol};
    if (addresses.isEmpty())
        submitOptions.disabledHint = u"In der gewählten Spalte steht keine E-Mail-Adresse."_s;
    else
        submitOptions.onPressed = [this] { detach(confirmAndSubmit()); };
    auto* submit = new ButtonPrimary(u"Abmelden"_s, std::move(submitOptions));
    submit->setObjectName(u"UnsubscribeSubmit"_s);
    row->addWidget(submit);
    column->addLayout(row);
    return body;
}
