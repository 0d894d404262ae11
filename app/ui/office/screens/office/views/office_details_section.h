#pragma once

// The practice's master data in four cards (pictures, address, contact, invoicing) and the extra cards the
// owner hands over, in a masonry grid; read-only, or editable in edit mode. The fields show the view
// model's text controllers; the section decides nothing itself.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QWidget>

#include "app/data/entities/office.h"
#include "app/ui/office/screens/office/office_view_model.h"

class FieldText;
class MasonryGrid;
class QHBoxLayout;
class QVBoxLayout;

class OfficeDetailsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onEdit;
        // For the VAT id; onEdit when none.
        std::function<void()> onEditVatId;
        std::function<void()> onSave;
        std::function<void()> onCancel;
        std::function<void()> onPickImage;
        std::function<void()> onPickLogo;
        std::function<void(const QString& streetName)> onSelectStreet;
    };
    struct Values {
        std::optional<Office> office;
        bool editMode = false;
        QStringList streetSuggestions;
    };

    OfficeDetailsSection(std::function<std::shared_ptr<TextController>(OfficeField)> controllers, Callbacks callbacks,
                         bool hideEditButton, QList<QWidget*> extraCards, QWidget* parent = nullptr);

    void setValues(const Values& values);
    // The sender-domain tile at the end of "Kontaktdaten", the bank-link tile after the bank fields of
    // "Rechnungsdaten"; either may be null.
    void setLinkTiles(QWidget* domainTile, QWidget* bankTile);
    FieldText* field(OfficeField field) const;
    // The one-line address of the read face.
    FieldText* addressField() const { return address_; }
    MasonryGrid* grid() const { return grid_; }

private:
    FieldText* makeField(OfficeField field, const QString& label);

    std::function<std::shared_ptr<TextController>(OfficeField)> controllers_;
    Callbacks callbacks_;
    bool hideEditButton_ = false;
    Values values_;
    std::map<OfficeField, FieldText*> fields_;
    FieldText* address_ = nullptr;
    std::shared_ptr<TextController> addressText_;
    QWidget* ikBox_ = nullptr;
    QVBoxLayout* contactColumn_ = nullptr;
    QVBoxLayout* invoicingColumn_ = nullptr;
    QWidget* brandRow_ = nullptr;
    QWidget* imageTile_ = nullptr;
    QWidget* logoTile_ = nullptr;
    QWidget* swatch_ = nullptr;
    MasonryGrid* grid_ = nullptr;
    QWidget* actions_ = nullptr;
    QHBoxLayout* actionRow_ = nullptr;
};
