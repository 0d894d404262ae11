#pragma once

// A date field: the edit face is an underlined box that opens the themed date picker when it gains focus
// or is clicked; the read face shows the date (with the age for birth dates, and the cake on the
// birthday). A date field never offers future dates.

#include <functional>
#include <optional>

#include <QDate>
#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/field_services.h"
#include "platform/async/life_guard.h"

class BaseText;
class FieldDecorator;
class IconBirthday;

struct FieldDateOptions {
    QString label;
    std::optional<QDate> value;
    std::function<void(QDate)> onChanged;
    bool readOnly = false;
    QDate firstDate = QDate(1900, 1, 1);
    // Opens 12 775 days (35 years) back on the year grid; the read face adds the age and the cake.
    bool isBirthDate = false;
    bool highlightWhenEmpty = false;
    // The field stands on the primary colour (a dark card) and uses light colours.
    bool onPrimary = false;
};

class FieldDate final : public ClickableSurface {
    Q_OBJECT
public:
    using Options = FieldDateOptions;

    static constexpr int kBirthDateDaysBack = 12775;

    explicit FieldDate(Options options, FieldServices services = {}, QWidget* parent = nullptr);
    ~FieldDate() override;

    void update(Options options);
    const Options& options() const { return options_; }

    // Where the picker opens: the value, else today (35 years back for birth dates); and its last date.
    QDate pickerInitialDate() const;
    QDate today() const;
    bool isPickerOpening() const { return opening_; }
    bool isHighlighted() const;

    FieldDecorator* decorator() const { return decorator_; }
    // The text shown (edit face: the date or "-"; read face: with the age).
    QString shownText() const;
    IconBirthday* birthdayIcon() const { return birthday_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QCoro::Task<void> runPicker();
    void build();
    void openPicker();
    void applyLook();

    Options options_;
    FieldServices services_;
    QWidget* face_ = nullptr;
    FieldDecorator* decorator_ = nullptr;
    BaseText* value_ = nullptr;
    QWidget* readValue_ = nullptr;
    IconBirthday* birthday_ = nullptr;
    bool opening_ = false;
    bool pickerOpen_ = false;
    LifeGuard alive_;
};
