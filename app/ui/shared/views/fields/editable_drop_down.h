#pragma once

// A value chosen from a list on a settings page or filter bar: with a value, an EditableTextField with the
// value's label and a down arrow; without one, a primary-container tile with the label. A click opens the
// list under the tile (therapists as their pills, other items as their labels).

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/views/chrome/profile_info.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/text/base_text.h"

class EditableTextField;

// The non-generic part: the two tiles and the list, by position.
class EditableDropDownBase : public QWidget {
    Q_OBJECT
public:
    ~EditableDropDownBase() override;

    // Opens the list under the tile.
    void openList();
    PopupLayer* list() const { return list_.data(); }
    // The tile with a value, null without one.
    EditableTextField* valueTile() const { return valueTile_; }
    // The tile without a value, null with one.
    QWidget* labelTile() const { return labelTile_; }

protected:
    EditableDropDownBase(QWidget* parent) : QWidget(parent) {}
    // `valueLabel` none: the label tile.
    void rebuild(Symbol icon, std::optional<QString> valueLabel, const QString& label,
                 std::function<QList<QWidget*>()> rows, std::function<void(int)> onChosen);

private:
    QWidget* anchor() const;

    QWidget* face_ = nullptr;
    EditableTextField* valueTile_ = nullptr;
    QWidget* labelTile_ = nullptr;
    std::function<QList<QWidget*>()> rows_;
    std::function<void(int)> onChosen_;
    QPointer<PopupLayer> list_;
};

template<class T>
struct EditableDropDownOptions {
    Symbol icon;
    std::optional<T> value;
    // Shown while nothing is chosen.
    QString label;
    QList<T> items;
    std::function<QString(const T&)> itemLabel;
    std::function<void(const T&)> onChanged;
};

template<class T>
class EditableDropDown final : public EditableDropDownBase {
public:
    using Options = EditableDropDownOptions<T>;

    explicit EditableDropDown(Options options, QWidget* parent = nullptr) : EditableDropDownBase(parent)
    {
        update(std::move(options));
    }

    void update(Options options)
    {
        options_ = std::move(options);
        std::optional<QString> valueLabel;
        if (options_.value)
            valueLabel = options_.itemLabel ? options_.itemLabel(*options_.value) : QString();
        rebuild(
            options_.icon, valueLabel, options_.label,
            [items = options_.items, itemLabel = options_.itemLabel] {
                QList<QWidget*> rows;
                for (const T& item : items) {
                    if constexpr (std::is_same_v<T, Therapist>)
                        rows.append(startAligned(new TherapistView(item)));
                    else
                        rows.append(new TextBodyLarge(itemLabel ? itemLabel(item) : QString(), {.maxLines = 2, .dark = true}));
                }
                return rows;
            },
            [items = options_.items, onChanged = options_.onChanged](int index) {
                if (onChanged)
                    onChanged(items[index]);
            });
    }

private:
    Options options_;
};
