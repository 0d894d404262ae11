#pragma once

// The page on which the practice edits the wording of a practice document: the consequence of a change
// (only while there is one), the text with its markup note and "Auf Standard zurücksetzen", the
// placeholders to insert, and the live preview as the patient sees it. Saving a change asks first, since
// every patient signs the new version again.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/office/documents/practice_document_editor_view_model.h"
#include "platform/async/life_guard.h"

class ButtonOutlined;
class DetailScreen;
class FieldInput;
class QPlainTextEdit;
class QVBoxLayout;
class Section;
class ToastService;

class PracticeDocumentEditorScreen final : public QWidget {
    Q_OBJECT
public:
    // Closes the page; the router pops it when none.
    using Close = std::function<void()>;

    static QString heroTagFor(const QString& documentType) { return QStringLiteral("practice-document-") + documentType; }

    PracticeDocumentEditorScreen(std::shared_ptr<PracticeDocumentEditorViewModel> viewModel,
                                 std::shared_ptr<ToastService> toasts, QWidget* parent = nullptr);
    ~PracticeDocumentEditorScreen() override;

    void setClose(Close close) { close_ = std::move(close); }

    // "Speichern": unchanged only closes; a change is saved after the confirmation.
    QCoro::Task<void> onSave();
    // "Abbrechen": a change is discarded only when the user says so.
    QCoro::Task<void> onCancel();

    PracticeDocumentEditorViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    Section* warningSection() const { return warning_; }
    QPlainTextEdit* textEdit() const;
    ButtonOutlined* resetButton() const { return reset_; }
    // The placeholder chips, in order.
    QList<ButtonOutlined*> placeholderChips() const { return chips_; }
    // The current preview sheet.
    QWidget* preview() const { return paper_; }
    // The text the preview was last built from.
    QString previewedText() const { return previewed_; }

private:
    QWidget* buildBody();
    void render();
    void rebuildPreview();
    void placeCursor(int position);
    void close();

    std::shared_ptr<PracticeDocumentEditorViewModel> viewModel_;
    std::shared_ptr<ToastService> toasts_;
    Close close_;
    DetailScreen* frame_ = nullptr;
    Section* warning_ = nullptr;
    FieldInput* input_ = nullptr;
    ButtonOutlined* reset_ = nullptr;
    QList<ButtonOutlined*> chips_;
    QVBoxLayout* previewLayout_ = nullptr;
    QWidget* paper_ = nullptr;
    QString previewed_;
    bool previewPending_ = false;
    bool lastSaving_ = false;
    LifeGuard life_;
};
