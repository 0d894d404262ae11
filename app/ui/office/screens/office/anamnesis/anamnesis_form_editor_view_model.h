#pragma once

// The anamnesis form editor's view model: the editing state (AnamnesisFormEditorModel) and the save with
// its default-type check. A default type held by another form is replaced only after the user agreed; the
// other form loses it first, then this form is written.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_model.h"
#include "app/ui/shared/main/state_view_model.h"

class Clock;
class OfficeService;
class UniversalEntityService;

class AnamnesisFormEditorViewModel final : public StateViewModel<AnamnesisFormEditorModel> {
    Q_OBJECT
public:
    // Asks "Standard ersetzen" with the message; true only for a confirmation.
    using AskReplace = std::function<QCoro::Task<bool>(QWidget* context, QString message)>;

    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = nullptr; // the system clock when none
        AskReplace askReplace;        // the alert dialog when none
    };

    AnamnesisFormEditorViewModel(Dependencies dependencies, std::optional<AnamnesisForm> form,
                                 QObject* parent = nullptr);
    ~AnamnesisFormEditorViewModel() override;

    const Clock& clock() const;

    void setName(const QString& name);
    void setShowComplaints(bool on);
    void setDefaultType(const std::optional<QString>& type);
    void setLabel(int index, const QString& label);
    // None of the types is taken as text.
    void setType(int index, std::optional<AnamnesisFieldType> type);
    void setRequired(int index, bool on);
    void setOptions(int index, const QString& options);
    void setGroup(int index, const QString& group);
    void addField();
    void move(int index, int delta);
    void removeField(int index);
    void clearImportNotes();
    // Appends the imported fields, keeps the notes and tells how many came.
    void applyImport(const QList<AnamnesisFormField>& fields, const QStringList& skipped);
    // The id of the i-th field of an import started now.
    QString importedFieldId(int index) const;

    // The message of the replace question: the type's label (or its raw value) and the other form's name.
    static QString replaceMessage(const QString& type, const QString& otherName);

    // True once written (with its toast); false after a refused check, a cancelled replacement, a failed
    // write, and while a save runs.
    QCoro::Task<bool> save();

private:
    void updateDraft(int index, const std::function<void(AnamnesisFieldDraft&)>& change);

    Dependencies dependencies_;
};
