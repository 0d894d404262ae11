#pragma once

// The card "Anamnese": the answers of the patient's latest anamnesis record, either as the practice's own
// form (a list under "custom_fields") or as the fixed questions. Staff correct them in place; a correction
// is saved as a new record, so the records form a history. Self-managed (the appointment overview): the card
// has its own edit mode with "Speichern" and "Abbrechen" and saves through the host's save callback.
// Externally managed (the patient record): the host's edit flag shows the read or the edit view, a tap asks
// the host to edit, and the host saves the answers with its record through the edit controller.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/patient_signature.h"
#include "app/ui/shared/views/anamnesis/anamnese_edit_controller.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"
#include "platform/values/row.h"

class KitButton;
class QVBoxLayout;
class TextController;

class AnamneseSection final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::vector<PatientSignature> signatures;
        std::function<void()> openQuestionnaire;
        // Stores the answers as a new record; true when stored (the host tells the user).
        std::function<QCoro::Task<bool>(Row answers)> save;
        std::function<void()> showQrCode;
        // The read view ends with "Fragebogen für Patienten" and "QR-Code erstellen".
        bool questionnaireButtons = false;
        // Set: the host manages the edit mode and this says whether the edit view shows.
        std::optional<bool> editFlag;
        // Externally managed: asks the host to enter its edit mode.
        std::function<void()> editRequest;
        // Externally managed: the host's, alive longer than the card; the card attaches while it edits.
        AnamneseEditController* editController = nullptr;
        // Runs the wait before a tapped row's field takes the focus.
        Scheduler* scheduler = &Scheduler::system();
    };

    // The wait after a tap on a row before its field in the edit view takes the focus.
    static constexpr std::chrono::milliseconds kFocusDelay{80};
    // The choices of the fixed question "Überwiegende Tätigkeit".
    static const QStringList kActivityLevels;

    explicit AnamneseSection(Options options, QWidget* parent = nullptr);
    ~AnamneseSection() override;

    // The answers of the newest live "anamnese" record that has any; none without one.
    static std::optional<Row> latestAnamneseData(const std::vector<PatientSignature>& signatures);
    // "Ja"/"Nein" for yes-no answers, a list joined with ", ", else the trimmed text.
    static QString formatValue(const Row& value, const QString& type);
    // "Rückenschmerzen, Asthma" from a list (blanks left out) or a text.
    static QString conditionsText(const Row& value);

    bool isEditing() const { return editing_; }
    bool isExternallyManaged() const { return options_.editFlag.has_value(); }
    // The host's edit flag changed: true starts an edit, anything else drops what was not saved.
    void setEditFlag(bool editing);
    // New records of the patient; rebuilt unless an edit is running.
    void setSignatures(std::vector<PatientSignature> signatures);
    bool isSaving() const { return saving_; }
    // The shown rows' labels and values (read view), in order.
    QList<std::pair<QString, QString>> shownAnswers() const { return answers_; }
    // The answers a save would store.
    Row collectEditedData() const;
    void enterEdit();
    void cancelEdit();
    QCoro::Task<void> save();
    // The edit view's field of a key, the widget that takes the focus (a text field's editor); null when
    // there is none.
    QWidget* editorFor(const QString& key) const;

private:
    void rebuild();
    QWidget* readContent();
    QWidget* editContent();
    void clearEditState();
    void startEdit();
    void tapRow(const QString& key);
    void setSaving(bool saving);
    Row editValueOf(const QString& key) const;

    Options options_;
    bool editing_ = false;
    bool saving_ = false;
    QList<std::pair<QString, QString>> answers_;
    std::vector<Row> editedCustomFields_;
    // The texts of an edit by key; they outlive the edit view's fields.
    std::map<QString, std::shared_ptr<TextController>> texts_;
    // Answers edited as values (yes/no, date, choices) by key.
    std::map<QString, Row> editValues_;
    // The fixed questions' "activity_level" while editing.
    QString activityLevel_;
    std::map<QString, QPointer<QWidget>> editors_;
    QPointer<KitButton> saveButton_;
    QPointer<KitButton> cancelButton_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    Subscription focusDelay_;
    LifeGuard life_;
};
