#pragma once

// The practice's numbers for the DATEV booking batch in the invoice settings: consultant number, client
// number and revenue account, read-only until "Bearbeiten", then a form. The accountant gives these
// numbers; a practice without its own gets the defaults, and the hint says so. A number outside its range
// cannot be saved.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/entities/office.h"
#include "app/data/services/office/office_service.h"
#include "platform/async/life_guard.h"

class ButtonOutlined;
class ButtonPrimary;
class FieldText;
class QLabel;
class QStackedWidget;
class TextController;

class InvoiceDatevSettingsSection final : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<void>(DatevNumbersUpdate numbers)>;

    explicit InvoiceDatevSettingsSection(Save save, QWidget* parent = nullptr);
    ~InvoiceDatevSettingsSection() override;

    // A new practice row; applied at once unless the form is being edited.
    void setOffice(const std::optional<Office>& office);

    bool isEditing() const { return editing_; }
    void startEditing();
    void cancelEdit();
    QCoro::Task<void> handleSave();

    // What the read view shows for "Beraternummer", "Mandantennummer" or "Erlöskonto".
    QString readValue(const QString& label) const;
    FieldText* field(const QString& label) const;
    ButtonPrimary* saveButton() const { return saveButton_; }

private:
    static constexpr int kCount = 3;

    void applyOfficeValues();
    bool valid() const;
    QWidget* buildReadView();
    QWidget* buildEditView();
    void render();

    Save save_;
    std::optional<Office> office_;
    std::shared_ptr<TextController> controllers_[kCount];
    bool saving_ = false;
    bool editing_ = false;

    QStackedWidget* views_ = nullptr;
    QLabel* readValues_[kCount] = {};
    FieldText* fields_[kCount] = {};
    ButtonOutlined* editButton_ = nullptr;
    ButtonPrimary* saveButton_ = nullptr;
    ButtonOutlined* cancelButton_ = nullptr;
    LifeGuard alive_;
};
