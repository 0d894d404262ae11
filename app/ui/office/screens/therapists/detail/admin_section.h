#pragma once

// "Admin-Bereich" of a therapist (administrators only): the yearly vacation days, the PIN state and, out of
// edit mode, the record history and the buttons to set the PIN, (de)activate and delete the therapist.
// While the master data are edited it shows only the vacation-days field.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/entities/therapist.h"
#include "platform/async/life_guard.h"

class ButtonOutlined;
class FieldInput;
class RecordHistoryButton;
class Section;
class TextController;
class TextTitleMedium;
class TextBodyMedium;

namespace therapist_detail {

class AdminSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<Therapist> therapist;
        bool editMode = false;
        bool isTestPractice = false;
        bool canViewHistory = false;
    };
    struct Callbacks {
        std::function<void()> onSetPin;
        std::function<void()> onToggleActive;
        // The soft delete; true when it succeeded.
        std::function<QCoro::Task<bool>()> onDelete;
        // Leaves the therapist's page.
        std::function<void()> onClose;
        std::function<void(const QString& tableName, qint64 recordId)> onOpenHistory;
    };

    AdminSection(Values values, std::shared_ptr<TextController> vacationDays, Callbacks callbacks, QWidget* parent = nullptr);
    ~AdminSection() override;

    void setValues(Values values);

    // "Urlaubstage pro Jahr" and "PIN-Code" as shown.
    QString vacationDaysText() const;
    QString pinText() const;
    ButtonOutlined* pinButton() const { return pin_; }
    ButtonOutlined* activeButton() const { return active_; }
    ButtonOutlined* deleteButton() const { return delete_; }
    RecordHistoryButton* historyButton() const { return history_; }
    FieldInput* vacationField() const { return vacationField_; }
    Section* section() const { return section_; }

    // Asks before deleting; deletes only on "Löschen" and closes the page when that worked.
    QCoro::Task<void> confirmDelete();

private:
    Values values_;
    std::shared_ptr<TextController> vacationDays_;
    Callbacks callbacks_;
    Section* section_ = nullptr;
    FieldInput* vacationField_ = nullptr;
    QWidget* readBlock_ = nullptr;
    TextTitleMedium* vacationValue_ = nullptr;
    TextBodyMedium* pinValue_ = nullptr;
    RecordHistoryButton* history_ = nullptr;
    ButtonOutlined* pin_ = nullptr;
    ButtonOutlined* active_ = nullptr;
    ButtonOutlined* delete_ = nullptr;
    LifeGuard alive_;
};

} // namespace therapist_detail
