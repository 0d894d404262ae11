#pragma once

// Picking one value of a list in a form: an underlined field showing the chosen item's label that opens a
// themed list under itself, and a compact read face. FieldDropDown<T> is generic over the item type; the
// painting and the list live in the non-generic base.

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "platform/time/scheduler.h"

class BaseText;
class FieldDecorator;

struct FieldDropDownLook {
    QString label;
    QStringList itemLabels;
    // The label of the value (also of a value missing from the items), none without a value.
    std::optional<QString> valueLabel;
    bool readOnly = false;
    bool highlightWhenEmpty = false;
    // The field stands on the primary colour and uses light colours.
    bool onPrimary = false;
    // A double click on the read face.
    std::function<void()> onEdit;
};

class FieldDropDownBase : public ClickableSurface {
    Q_OBJECT
public:
    ~FieldDropDownBase() override;

    // The shown text of the read face: the value's label, "-" without a value or with an empty label.
    QString readText() const;
    bool isHighlighted() const;
    FieldDecorator* decorator() const { return decorator_; }
    // Opens the list under the field (nothing on the read face).
    void openList();
    PopupLayer* list() const { return list_.data(); }

protected:
    FieldDropDownBase(FieldDropDownLook look, std::function<void(int)> onChosen, Scheduler& scheduler, QWidget* parent);
    void setLook(FieldDropDownLook look, std::function<void(int)> onChosen);

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void applyLook();
    QColor textColor() const;

    FieldDropDownLook look_;
    std::function<void(int)> onChosen_;
    Scheduler* scheduler_;
    QWidget* face_ = nullptr;
    FieldDecorator* decorator_ = nullptr;
    QPointer<PopupLayer> list_;
};

template<class T>
struct FieldDropDownOptions {
    QString label;
    QList<T> items;
    std::optional<T> value;
    std::function<QString(const T&)> itemLabel;
    std::function<void(const T&)> onChanged;
    bool readOnly = false;
    bool highlightWhenEmpty = false;
    bool onPrimary = false;
    std::function<void()> onEdit;
};

template<class T>
class FieldDropDown final : public FieldDropDownBase {
public:
    using Options = FieldDropDownOptions<T>;

    explicit FieldDropDown(Options options, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr)
        : FieldDropDownBase(lookOf(options), chooser(options), scheduler, parent), options_(std::move(options))
    {
    }

    void update(Options options)
    {
        options_ = std::move(options);
        setLook(lookOf(options_), chooser(options_));
    }
    const Options& options() const { return options_; }

private:
    static FieldDropDownLook lookOf(const Options& options)
    {
        FieldDropDownLook look{.label = options.label,
                               .readOnly = options.readOnly,
                               .highlightWhenEmpty = options.highlightWhenEmpty,
                               .onPrimary = options.onPrimary,
                               .onEdit = options.onEdit};
        for (const T& item : options.items)
            look.itemLabels.append(options.itemLabel ? options.itemLabel(item) : QString());
        if (options.value)
            look.valueLabel = options.itemLabel ? options.itemLabel(*options.value) : QString();
        return look;
    }

    static std::function<void(int)> chooser(const Options& options)
    {
        return [items = options.items, onChanged = options.onChanged](int index) {
            if (onChanged && index >= 0 && index < items.size())
                onChanged(items[index]);
        };
    }

    Options options_;
};
