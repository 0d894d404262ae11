/*
 * Lets the user search a list and tick several items, and reports the result only on confirmation.
 * The typed items are turned into labels, search terms and two callbacks for the untyped base
 * list, which addresses items by position. Those callbacks and the dialog share one working list
 * through a shared_ptr, so a tick is at once visible to confirm(). show() builds the list, sets
 * its width and places it in an alert dialog whose primary button calls confirm().
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/multi_select_item.h"
#include "app/ui/shared/views/fields/multi_select_lists.h"

template<class T>
struct FieldMultiSelectDialogOptions {
    QString title;
    QList<T> items;
    QList<T> initialSelected;
    // Used for the rows and also passed to sameMultiSelectItem() when two items are compared.
    // Without it the rows have empty labels.
    std::function<QString(const T&)> itemLabel;
    // Further words an item is found by.
    std::function<QStringList(const T&)> searchTerms;
    std::function<void(const QList<T>&)> onConfirm;
};

// Choosing several items in a dialog: a search box over the check list. The working selection starts as
// a copy of initialSelected; "Übernehmen" hands it to onConfirm, "Abbrechen" changes nothing.
template<class T>
class FieldMultiSelectDialog final : public MultiSelectSearchList {
public:
    using Options = FieldMultiSelectDialogOptions<T>;

    // Creates the shared list first and delegates, because the base class needs callbacks that
    // hold it before the member working_ exists.
    explicit FieldMultiSelectDialog(Options options, QWidget* parent = nullptr)
        : FieldMultiSelectDialog(std::move(options), std::make_shared<QList<T>>(), parent)
    {
    }

    // Returns a copy, so later ticks do not change it.
    QList<T> workingSelection() const { return *working_; }
    void confirm() const
    {
        if (options_.onConfirm)
            options_.onConfirm(*working_);
    }

    // The dialog over the window of `context`, as wide as its content (360 at most).
    static QCoro::Task<void> show(QWidget* context, Options options)
    {
        auto* list = new FieldMultiSelectDialog(std::move(options));
        // Leaves 80 of the window's width free, up to the cap: a window 400 wide gives 320, one
        // 1000 wide gives 360, and one narrower than 80 gives 0 rather than a negative width.
        const int width = std::min(360, std::max(0, context->window()->width() - 80));
        list->setFixedWidth(width);
        // The title comes from the list's own options, as the parameter has been moved from by
        // now.
        return DialogAlertContent::show(context, {.title = list->options_.title,
                                                  .content = list,
                                                  .primaryLabel = QStringLiteral("Übernehmen"),
                                                  .cancelLabel = QStringLiteral("Abbrechen"),
                                                  .onPrimaryAction = [list] { list->confirm(); }});
    }

private:
    // The base arguments read options and working before the member initialisers move them, since
    // a base class is initialised first.
    FieldMultiSelectDialog(Options options, std::shared_ptr<QList<T>> working, QWidget* parent)
        : MultiSelectSearchList(labelsOf(options), termsOf(options), checkedIn(options, prefilled(working, options)),
                                toggleIn(options, working), parent),
          options_(std::move(options)), working_(std::move(working))
    {
    }

    // Fills the list while the base arguments are being evaluated, so the selection is in place
    // before the base constructor can ask what is checked. The callbacks share the pointer, so it
    // does not matter which of them is created first.
    static std::shared_ptr<QList<T>> prefilled(std::shared_ptr<QList<T>> working, const Options& options)
    {
        *working = options.initialSelected;
        return working;
    }

    // Adds one entry per item, even an empty one, so that a row's position stays the item's index.
    static QStringList labelsOf(const Options& options)
    {
        QStringList labels;
        for (const T& item : options.items)
            labels.append(options.itemLabel ? options.itemLabel(item) : QString());
        return labels;
    }

    // nullopt means that no further terms were supplied; otherwise there is one entry per item, in
    // item order.
    static std::optional<QList<QStringList>> termsOf(const Options& options)
    {
        if (!options.searchTerms)
            return std::nullopt;
        QList<QStringList> terms;
        for (const T& item : options.items)
            terms.append(options.searchTerms(item));
        return terms;
    }

    // Captures copies and the shared list, not this, because the object is still under
    // construction here. position must be a valid index into items, as it is not checked.
    static std::function<bool(int)> checkedIn(const Options& options, std::shared_ptr<QList<T>> working)
    {
        return [items = options.items, label = options.itemLabel, working](int position) {
            const QList<T>& selection = *working;
            return std::any_of(selection.begin(), selection.end(), [&](const T& chosen) {
                return sameMultiSelectItem(chosen, items[position], label);
            });
        };
    }

    // Removes each match before adding, so ticking twice leaves no duplicate, and a ticked item
    // moves to the end: with A and B chosen, ticking A gives B, A. Chosen items that are not among
    // items stay in the list and reach onConfirm too.
    static std::function<void(int, bool)> toggleIn(const Options& options, std::shared_ptr<QList<T>> working)
    {
        return [items = options.items, label = options.itemLabel, working](int position, bool checked) {
            const T& item = items[position];
            working->removeIf([&](const T& chosen) { return sameMultiSelectItem(chosen, item, label); });
            if (checked)
                working->append(item);
        };
    }

    Options options_;
    std::shared_ptr<QList<T>> working_;
};
