#pragma once

// The editor of the wording of one of the two practice documents patients sign ("datenschutz",
// "einwilligung"): the template text with its placeholders, filled from the live practice row for the
// preview. The text is set once, from the first list of document rows; later lists never overwrite what
// is being typed. Saving stores a new version (its fingerprint is taken over the filled text, so a
// changed practice address alone makes a new one) in the row in force and soft-deletes any further row
// of the type.
//
// Decided: a further row whose soft delete fails ends the save with false although the new version is
// stored; a retry stores the same version again and finishes the clean-up.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class UniversalEntityService;

struct PracticeDocumentEditorState {
    bool isSaving = false;

    bool operator==(const PracticeDocumentEditorState&) const = default;
};

// The placeholders offered for insertion, in order, each with its description.
struct PracticeDocumentPlaceholder {
    QString placeholder;
    QString description;
};
const QList<PracticeDocumentPlaceholder>& practiceDocumentPlaceholders();

// The text with `placeholder` in place of the range [start, end) and where the cursor then stands (right
// behind it). A start or end below zero (no cursor) counts as the end of the text; a reversed or
// too-long range is ordered and clipped.
struct PlaceholderInsertion {
    QString text;
    int cursor = 0;

    bool operator==(const PlaceholderInsertion&) const = default;
};
PlaceholderInsertion insertPlaceholderInto(const QString& text, int start, int end, const QString& placeholder);

class PracticeDocumentEditorViewModel final : public StateViewModel<PracticeDocumentEditorState> {
    Q_OBJECT
public:
    struct Dependencies {
        // Every practice-document row that is not deleted.
        Stream<std::vector<OfficeDocument>> documents;
        Stream<std::optional<Office>> office;
        std::function<QCoro::Task<qint64>()> officeId;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };

    PracticeDocumentEditorViewModel(Dependencies dependencies, QString documentType, QObject* parent = nullptr);
    ~PracticeDocumentEditorViewModel() override;

    const std::shared_ptr<TextController> textController = std::make_shared<TextController>();

    const QString& documentType() const { return documentType_; }
    QString title() const;
    QString defaultTemplate() const;
    // The text, trimmed, is the built-in one, trimmed.
    bool isDefault() const;
    // False until the first list of rows arrived; then the text differs (exactly) from the one in force.
    bool hasChanges() const;
    bool isInitialised() const { return initialised_; }
    // The text with the placeholders filled from the latest practice row.
    QString previewText() const;
    const std::optional<Office>& office() const { return office_; }

    // Where the page's cursor or selection stands; below zero when there is none.
    void setSelection(int start, int end);
    int selectionStart() const { return selectionStart_; }
    int selectionEnd() const { return selectionEnd_; }
    void insertPlaceholder(const QString& placeholder);
    void resetToDefault();
    // True once stored; false with the blocked toast for an empty text, or after a failure (logged).
    QCoro::Task<bool> save();
    void dispose();

signals:
    // The page places its cursor there (after an insertion).
    void cursorRequested(int position);

private:
    Dependencies d_;
    QString documentType_;
    QList<OfficeDocument> documents_;
    std::optional<Office> office_;
    bool initialised_ = false;
    int selectionStart_ = -1;
    int selectionEnd_ = -1;
    QMetaObject::Connection textListener_;
};
