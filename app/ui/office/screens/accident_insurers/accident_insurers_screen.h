#pragma once

// The page behind the practice screen's tab "Berufsgenossenschaften": the search and "Katalog nachladen"
// above the painted table of the insurers ("Name", "IK", "Ort", a delete button per row; a tap edits), or
// the empty text, and the floating "Berufsgenossenschaft erstellen".

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/accident_insurers/accident_insurers_view_model.h"

class ButtonOutlined;
class ButtonPrimary;
class CatalogueTable;
class FieldOutlinedSearch;

class AccidentInsurersScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmptyText = QStringLiteral("Keine Berufsgenossenschaften vorhanden.");

    explicit AccidentInsurersScreen(std::shared_ptr<AccidentInsurersViewModel> viewModel, QWidget* parent = nullptr);
    ~AccidentInsurersScreen() override;

    AccidentInsurersViewModel& viewModel() const { return *viewModel_; }
    // The insurers the table shows, in its order.
    const std::vector<AccidentInsurer>& shownInsurers() const { return shown_; }
    CatalogueTable* table() const { return table_; }
    FieldOutlinedSearch* searchField() const { return search_; }
    ButtonOutlined* catalogButton() const { return catalog_; }
    ButtonPrimary* createButton() const { return create_; }

    // The editor dialog for an insurer (none: a new one).
    QCoro::Task<void> openEditor(std::optional<AccidentInsurer> insurer);
    // "Berufsgenossenschaft löschen" for that insurer; "Löschen" deletes it.
    QCoro::Task<void> confirmDelete(AccidentInsurer insurer);
    // The question's text for an insurer.
    static QString deleteQuestion(const AccidentInsurer& insurer);

private:
    void render();

    std::shared_ptr<AccidentInsurersViewModel> viewModel_;
    std::vector<AccidentInsurer> shown_;
    FieldOutlinedSearch* search_ = nullptr;
    ButtonOutlined* catalog_ = nullptr;
    CatalogueTable* table_ = nullptr;
    ButtonPrimary* create_ = nullptr;
};
