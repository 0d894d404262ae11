#pragma once

// The editor page of one anamnesis form: the head card (name, default appointment type, complaints
// switch, notes of the last import), the complaints preview, one card per run of fields with the same
// section and "Feld erstellen"; actions "Speichern", "Vorschau" and "Bogen importieren". The field forms
// are kept per draft id and only re-arranged when the sections change, so typing never loses its place.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/data/services/questionnaire/anamnesis_form_import_helper.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_view_model.h"
#include "platform/async/life_guard.h"

class AnamnesisFieldEditor;
class AnamnesisImportInfoBox;
class DetailScreen;
class FieldInput;
class QVBoxLayout;
class Section;
class SwitchDefault;
class TextController;
template<class T>
class FieldDropDown;

class AnamnesisFormEditorScreen final : public QWidget {
    Q_OBJECT
public:
    // Opens the import dialog; none when it closed without a result.
    using OpenImport = std::function<QCoro::Task<std::optional<AnamnesisFormImportResult>>(
        QWidget* context, AnamnesisFormImportHelper::IdFor idFor, bool skipComplaintQuestions)>;
    // Shows the preview of the fields as they would be stored.
    using OpenPreview = std::function<QCoro::Task<void>(QWidget* context, QString title,
                                                        QList<AnamnesisFormField> fields, bool showComplaints)>;
    // Builds the complaints preview.
    using MakeComplaintsPreview = std::function<QWidget*()>;

    struct Services {
        OpenImport openImport;
        OpenPreview openPreview;
        MakeComplaintsPreview makeComplaintsPreview;
        // Closes the page; the router pops it when none.
        std::function<void()> close;
    };

    static QString titleFor(const std::optional<AnamnesisForm>& form);
    static QString heroTagFor(const std::optional<AnamnesisForm>& form);

    AnamnesisFormEditorScreen(std::shared_ptr<AnamnesisFormEditorViewModel> viewModel, Services services,
                              QWidget* parent = nullptr);
    ~AnamnesisFormEditorScreen() override;

    AnamnesisFormEditorViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    Section* headSection() const { return head_; }
    FieldInput* nameInput() const { return name_; }
    FieldDropDown<QString>* defaultTypeDropDown() const { return defaultType_; }
    SwitchDefault* complaintsSwitch() const { return complaints_; }
    AnamnesisImportInfoBox* importInfoBox() const { return infoBox_; }
    QWidget* complaintsPreview() const { return complaintsPreview_; }
    // The field cards in page order.
    QList<Section*> groupSections() const { return sections_; }
    // The form of the draft at that index; null when there is none.
    AnamnesisFieldEditor* fieldEditor(int index) const;

    QCoro::Task<void> handleSave();
    QCoro::Task<void> confirmRemove(int index);
    QCoro::Task<void> importForm();
    QCoro::Task<void> showPreview();

private:
    void render();
    void arrangeSections();
    int indexOf(const QString& draftId) const;
    AnamnesisFieldEditor* makeEditor(const QString& draftId);
    void close();

    std::shared_ptr<AnamnesisFormEditorViewModel> viewModel_;
    Services services_;
    DetailScreen* frame_ = nullptr;
    Section* head_ = nullptr;
    std::shared_ptr<TextController> nameText_;
    FieldInput* name_ = nullptr;
    FieldDropDown<QString>* defaultType_ = nullptr;
    SwitchDefault* complaints_ = nullptr;
    QVBoxLayout* headColumn_ = nullptr;
    AnamnesisImportInfoBox* infoBox_ = nullptr;
    QStringList shownNotes_;
    QWidget* complaintsPreview_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* sectionsHost_ = nullptr;
    QVBoxLayout* sectionsColumn_ = nullptr;
    QList<Section*> sections_;
    std::map<QString, AnamnesisFieldEditor*> editors_;
    // What the cards were last arranged from: per card, the title and the draft ids.
    QList<QPair<QString, QStringList>> arrangement_;
    LifeGuard life_;
};
