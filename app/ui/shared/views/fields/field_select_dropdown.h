#pragma once

// A menu field that opens by itself when it gains focus (tabbing through a questionnaire): an underlined
// box with the label always floating, the value or the hint, and a menu under it. After a choice, or
// after a click closed the menu, focus gains do not open it for 400 ms, so the focus coming back to the
// field does not reopen it.

#include <chrono>
#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/field_services.h"
#include "app/ui/shared/views/fields/popup_layer.h"

class FieldDecorator;

struct FieldSelectDropdownOptions {
    QString label;
    QStringList options;
    std::optional<QString> value;
    std::function<void(const QString&)> onSelected;
    QString hint = QStringLiteral("Bitte auswählen");
    // The field stands on the primary colour (a dark card) and uses light colours.
    bool onPrimary = false;
};

class FieldSelectDropdown final : public ClickableSurface {
    Q_OBJECT
public:
    using Options = FieldSelectDropdownOptions;

    static constexpr std::chrono::milliseconds kSuppression{400};

    explicit FieldSelectDropdown(Options options, FieldServices services = {}, QWidget* parent = nullptr);
    ~FieldSelectDropdown() override;

    void update(Options options);
    const Options& options() const { return options_; }
    bool isMenuOpen() const;
    PopupLayer* menu() const { return menu_.data(); }
    FieldDecorator* decorator() const { return decorator_; }
    QString shownText() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void build();
    void openMenu();
    void closeMenu(bool returnFocus);
    void suppress();
    bool isSuppressed() const;

    Options options_;
    FieldServices services_;
    FieldDecorator* decorator_ = nullptr;
    QPointer<PopupLayer> menu_;
    std::optional<qint64> suppressedUntil_;
};
