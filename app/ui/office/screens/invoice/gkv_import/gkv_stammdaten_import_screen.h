#pragma once

// "GKV-Stammdaten importieren": two paste fields, one for the insurers and one for the tariff prices,
// each with its import button and last result, and the last failure below both. Escape closes it.

#include <memory>

#include "app/ui/office/screens/invoice/gkv_import/gkv_stammdaten_import_view_model.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"

class BaseText;
class ButtonPrimary;
class FieldOutlinedText;
class TextController;

class GkvStammdatenImportScreen final : public StackedDetailScreen<GkvStammdatenImportViewModel> {
public:
    static constexpr int kMaxContentWidth = 820;

    explicit GkvStammdatenImportScreen(std::shared_ptr<GkvStammdatenImportViewModel> viewModel,
                                       QWidget* parent = nullptr);
    ~GkvStammdatenImportScreen() override;

    FieldOutlinedText* field(GkvImportSection section) const;
    ButtonPrimary* importButton(GkvImportSection section) const;
    BaseText* resultText(GkvImportSection section) const;
    // Hidden while the last import did not fail.
    BaseText* errorText() const { return error_; }

protected:
    QWidget* detailBuilder(GkvStammdatenImportViewModel& viewModel) override;

private:
    struct ImportSection {
        std::shared_ptr<TextController> text;
        FieldOutlinedText* field = nullptr;
        ButtonPrimary* button = nullptr;
        BaseText* result = nullptr;
    };

    QWidget* buildImportSection(ImportSection& section, GkvImportSection kind, const QString& title,
                                const QString& hint);
    const ImportSection& section(GkvImportSection kind) const;
    void render();

    ImportSection insurers_;
    ImportSection tariffs_;
    BaseText* error_ = nullptr;
};
