#pragma once

// The cards of the "Dokumente" tab: the uploaded print templates, the two consent texts and the
// anamnesis forms. Short lists of a practice's own documents: plain rows. The owner asks before deleting.

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/office_document.h"

class QVBoxLayout;

// The default-type column of a form: "-" without one, else the appointment type's label.
QString anamnesisFormTypeLabel(const std::optional<QString>& defaultForType);
// "Eigener Text" when the document of that type has text, else "Standardtext".
QString documentTextState(const std::vector<OfficeDocument>& documents, const QString& type);

class GeneralDocumentsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const OfficeDocument&)> onOpen;
        std::function<void(const OfficeDocument&)> onDelete;
    };
    explicit GeneralDocumentsSection(Callbacks callbacks, QWidget* parent = nullptr);
    void setDocuments(const std::vector<OfficeDocument>& documents);
    int rowCount() const { return rowCount_; }
    // The row of the index-th document (for clicks).
    QWidget* row(int index) const;

private:
    Callbacks callbacks_;
    QVBoxLayout* rows_ = nullptr;
    QWidget* empty_ = nullptr;
    int rowCount_ = 0;
};

class DocumentsSection final : public QWidget {
    Q_OBJECT
public:
    explicit DocumentsSection(std::function<void(QString type)> onEdit, QWidget* parent = nullptr);
    void setDocuments(const std::vector<OfficeDocument>& documents);

private:
    class BaseText* privacyState_ = nullptr;
    class BaseText* consentState_ = nullptr;
};

class AnamnesisFormsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const AnamnesisForm&)> onOpen;
        std::function<void(const AnamnesisForm&)> onDelete;
    };
    explicit AnamnesisFormsSection(Callbacks callbacks, QWidget* parent = nullptr);
    void setForms(const std::vector<AnamnesisForm>& forms);
    int rowCount() const { return rowCount_; }

private:
    Callbacks callbacks_;
    QVBoxLayout* rows_ = nullptr;
    QWidget* empty_ = nullptr;
    int rowCount_ = 0;
};
