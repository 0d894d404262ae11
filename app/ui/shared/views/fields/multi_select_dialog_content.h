/*
 * Connects a typed item list to a check list that knows only positions. Two callbacks given to the
 * base class share one list of chosen items with this object: one looks up whether a position is
 * ticked, the other adds or removes its item. workingSelection() reads that same list.
 */
#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>

#include "app/ui/shared/views/fields/multi_select_item.h"
#include "app/ui/shared/views/fields/multi_select_lists.h"

template<class T>
struct MultiSelectDialogContentOptions {
    QList<T> items;
    QList<T> initialSelected;
    std::function<QString(const T&)> itemLabel;
    // The item and its new state, reported at once (before the list changes).
    std::function<void(const T&, bool)> onToggle;
};

// A bare check list for anchored pop-ups; its working selection starts as a copy of initialSelected.
template<class T>
class MultiSelectDialogContent final : public MultiSelectCheckList {
public:
    using Options = MultiSelectDialogContentOptions<T>;

    explicit MultiSelectDialogContent(Options options, QWidget* parent = nullptr)
        : MultiSelectDialogContent(std::move(options), std::make_shared<QList<T>>(), parent)
    {
    }

    QList<T> workingSelection() const { return *working_; }

private:
    // The base class is constructed before working_, and its constructor already asks which
    // positions are ticked. The list therefore arrives as a parameter and is filled while the base
    // arguments are built; only afterwards is it moved into the member.
    MultiSelectDialogContent(Options options, std::shared_ptr<QList<T>> working, QWidget* parent)
        : MultiSelectCheckList(labelsOf(options), checkedIn(options, prefilled(working, options)),
                               toggleIn(options, working), parent),
          working_(std::move(working))
    {
    }

    static std::shared_ptr<QList<T>> prefilled(std::shared_ptr<QList<T>> working, const Options& options)
    {
        *working = options.initialSelected;
        return working;
    }

    // Without a label function every item still gets an empty label, so row positions keep
    // matching item positions.
    static QStringList labelsOf(const Options& options)
    {
        QStringList labels;
        for (const T& item : options.items)
            labels.append(options.itemLabel ? options.itemLabel(item) : QString());
        return labels;
    }

    static std::function<bool(int)> checkedIn(const Options& options, std::shared_ptr<QList<T>> working)
    {
        // Items and label function are copied into the callback because it outlives the options.
        return [items = options.items, label = options.itemLabel, working](int position) {
            for (const T& chosen : *working) {
                if (sameMultiSelectItem(chosen, items[position], label))
                    return true;
            }
            return false;
        };
    }

    static std::function<void(int, bool)> toggleIn(const Options& options, std::shared_ptr<QList<T>> working)
    {
        return [items = options.items, label = options.itemLabel, onToggle = options.onToggle, working](int position,
                                                                                                      bool checked) {
            const T& item = items[position];
            if (onToggle)
                onToggle(item, checked);
            // Removing all equal items first keeps an item from being listed twice, and a newly
            // ticked one goes to the end: with A and B chosen, unticking and reticking A gives B,
            // A.
            working->removeIf([&](const T& chosen) { return sameMultiSelectItem(chosen, item, label); });
            if (checked)
                working->append(item);
        };
    }

    std::shared_ptr<QList<T>> working_;
};
