/*
 * Keeps the text being edited, compares it with the stored wording and writes it back. Two streams
 * feed it: document rows, the first list of which fills the text, and the practice, which supplies
 * the values for the preview and the version. Text changes and stream events alike end in
 * notifyListeners(), so a page can read all derived values afresh on each signal. The selection is
 * remembered beside the text, and insertion and reset have to change both together.
 */
#include "app/ui/office/screens/office/documents/practice_document_editor_view_model.h"

#include <algorithm>

#include "app/data/documents/practice_document_text.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QList<PracticeDocumentPlaceholder>& practiceDocumentPlaceholders()
{
    static const QList<PracticeDocumentPlaceholder> placeholders{
        {u"{{praxis}}"_s, u"Name der Praxis"_s},
        {u"{{inhaber}}"_s, u"Inhaber der Praxis"_s},
        {u"{{strasse}}"_s, u"Straße und Hausnummer"_s},
        {u"{{plz_ort}}"_s, u"PLZ und Ort"_s},
        {u"{{anschrift}}"_s, u"Straße, PLZ und Ort in einer Zeile"_s},
        {u"{{telefon}}"_s, u"Telefonnummer"_s},
        {u"{{email}}"_s, u"E-Mail-Adresse"_s},
        {u"{{website}}"_s, u"Website"_s},
    };
    return placeholders;
}

// For example, "Tel: X" with the range 5 to 6 and {{telefon}}, 11 characters long, gives "Tel:
// {{telefon}}" and the cursor 16.
PlaceholderInsertion insertPlaceholderInto(const QString& text, int start, int end, const QString& placeholder)
{
    const int length = static_cast<int>(text.size());
    // Has to come before the clamping, which would turn -1 into 0 and insert at the start instead
    // of the end. One negative value is enough to drop the whole range.
    if (start < 0 || end < 0)
        start = end = length;
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    // In a text of 10 characters, the range 12 to 4 is clipped to 10 to 4 and swapped to 4 to 10,
    // so six characters are replaced.
    if (end < start)
        std::swap(start, end);
    QString result = text;
    result.replace(start, end - start, placeholder);
    return {result, start + static_cast<int>(placeholder.size())};
}

PracticeDocumentEditorViewModel::PracticeDocumentEditorViewModel(Dependencies dependencies, QString documentType,
                                                                 QObject* parent)
    : StateViewModel<PracticeDocumentEditorState>(PracticeDocumentEditorState{}, dependencies.toasts, parent),
      d_(std::move(dependencies)), documentType_(std::move(documentType))
{
    textListener_ = connect(textController.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    listenTo(
        d_.documents,
        [this](const std::vector<OfficeDocument>& rows) {
            // Stored before the text is set, because setting it can notify listeners at once, and
            // hasChanges() then compares against these rows. The flag is raised first for the same
            // reason.
            documents_ = QList<OfficeDocument>(rows.begin(), rows.end());
            if (!initialised_) {
                initialised_ = true;
                selectionStart_ = selectionEnd_ = -1;
                textController->setText(practiceDocumentTemplateFor(documentType_, documents_));
            }
            notifyListeners();
        },
        [](std::exception_ptr error) { devLog(u"❌ Dokumente konnten nicht geladen werden: "_s + describeError(error)); });
    listenTo(
        d_.office,
        [this](const std::optional<Office>& office) {
            office_ = office;
            notifyListeners();
        },
        [](std::exception_ptr error) { devLog(u"❌ Praxis konnte nicht geladen werden: "_s + describeError(error)); });
}

PracticeDocumentEditorViewModel::~PracticeDocumentEditorViewModel() = default;

void PracticeDocumentEditorViewModel::dispose()
{
    disconnect(textListener_);
    ViewModelBase::dispose();
}

QString PracticeDocumentEditorViewModel::title() const
{
    return practiceDocumentTitle(documentType_);
}

QString PracticeDocumentEditorViewModel::defaultTemplate() const
{
    return defaultPracticeDocumentTemplate(documentType_);
}

bool PracticeDocumentEditorViewModel::isDefault() const
{
    return textController->text().trimmed() == defaultTemplate().trimmed();
}

bool PracticeDocumentEditorViewModel::hasChanges() const
{
    // The comparison is exact, so a single trailing space counts as a change, whereas isDefault()
    // ignores it.
    return initialised_ && textController->text() != practiceDocumentTemplateFor(documentType_, documents_);
}

QString PracticeDocumentEditorViewModel::previewText() const
{
    return renderPracticeDocumentText(textController->text(), office_);
}

void PracticeDocumentEditorViewModel::setSelection(int start, int end)
{
    selectionStart_ = start;
    selectionEnd_ = end;
}

void PracticeDocumentEditorViewModel::insertPlaceholder(const QString& placeholder)
{
    const PlaceholderInsertion inserted =
        insertPlaceholderInto(textController->text(), selectionStart_, selectionEnd_, placeholder);
    // Moved on first, so that a second click continues behind the first: with the cursor at 5,
    // {{email}} takes 9 characters and the next placeholder goes in at 14. The signal comes last
    // because the position may exist only in the new text.
    selectionStart_ = selectionEnd_ = inserted.cursor;
    textController->setText(inserted.text);
    emit cursorRequested(inserted.cursor);
}

void PracticeDocumentEditorViewModel::resetToDefault()
{
    // The old offsets belong to the replaced text; without a selection the next placeholder goes
    // to the end.
    selectionStart_ = selectionEnd_ = -1;
    textController->setText(defaultTemplate());
}

QCoro::Task<bool> PracticeDocumentEditorViewModel::save()
{
    const QString text = textController->text().trimmed();
    if (text.isEmpty()) {
        toastService().logBlocked(dialogParent(), u"Der Text darf nicht leer sein."_s);
        co_return false;
    }
    if (state().isSaving)
        co_return false;
    // The view model may be gone after each wait below. Every resumption therefore tests this
    // token and leaves without touching the state.
    const auto alive = lifeToken();
    update([](PracticeDocumentEditorState& s) { s.isSaving = true; });
    bool saved = false;
    try {
        QCoro::Task<qint64> asking = d_.officeId();
        const qint64 officeId = co_await asking;
        if (!alive)
            co_return false;
        const DateTime now = DateTime::now(*d_.clock);
        const QString version = practiceDocumentVersion(practiceDocumentAppendixVersion(documentType_), documentType_,
                                                        renderPracticeDocumentText(text, office_));
        // Worked out after the wait, so that it reflects the newest list, and held in a local,
        // since the stream may replace documents_ while the writes below are waiting.
        const QList<OfficeDocument> rows = practiceDocumentRows(documentType_, documents_);
        if (rows.isEmpty()) {
            OfficeDocument document;
            document.officeId = officeId;
            document.type = documentType_;
            document.title = title();
            document.content = text;
            document.version = version;
            document.createdAt = now;
            document.updatedAt = now;
            QCoro::Task<std::optional<OfficeDocument>> adding = d_.entities->add<OfficeDocument>(std::move(document));
            const std::optional<OfficeDocument> added = co_await adding;
            if (!alive)
                co_return false;
            saved = added.has_value();
        } else {
            const OfficeDocument updated =
                rows.front().copyWith({.content = text, .title = title(), .updatedAt = now, .version = version});
            QCoro::Task<bool> updating = d_.entities->update<OfficeDocument>(updated);
            saved = co_await updating;
            if (!alive)
                co_return false;
            // The surplus rows go only after the update succeeded: with three rows, the first
            // carries the new text and the other two are removed. A row without an id cannot be
            // addressed and is skipped.
            for (qsizetype i = 1; saved && i < rows.size(); ++i) {
                if (!rows[i].id)
                    continue;
                QCoro::Task<bool> removing = d_.entities->remove<OfficeDocument>(*rows[i].id);
                const bool removed = co_await removing;
                if (!alive)
                    co_return false;
                if (!removed)
                    throw StateError(u"Doppelte Fassung "_s + QString::number(*rows[i].id) + u" nicht gelöscht"_s);
            }
        }
    } catch (...) {
        if (!alive)
            co_return false;
        devLog(u"❌ Dokument konnte nicht gespeichert werden: "_s + describeError(std::current_exception()));
        saved = false;
    }
    update([](PracticeDocumentEditorState& s) { s.isSaving = false; });
    co_return saved;
}
