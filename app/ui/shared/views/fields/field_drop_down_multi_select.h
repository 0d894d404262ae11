/*
 * Joins a typed list of items to an untyped field widget that shows text and opens a dialog. The
 * template turns the selected items into one string for the base class and installs a callback
 * that starts the dialog with the current options. A confirmed selection goes only to onChanged;
 * the field's own selection and text stay as they are until the owner calls update().
 */
#pragma once

// Several items of a list in a form: the chosen labels joined by ", " ("-" for none) in an underlined
// field that opens the searchable multi-select dialog; read-only, the text under the label.

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/field_multi_select_dialog.h"
#include "platform/async/detach.h"

class FieldDecorator;

class FieldDropDownMultiSelectBase : public ClickableSurface {
    Q_OBJECT
public:
    QString text() const { return text_; }
    FieldDecorator* decorator() const { return decorator_; }
    // Opens the dialog (nothing on the read face).
    void openDialog();

protected:
    FieldDropDownMultiSelectBase(QString label, QString text, bool readOnly, bool onPrimary, QWidget* parent);
    // Replaces the whole face, so a pointer obtained earlier from decorator() must not be kept
    // across this call.
    void rebuild(QString label, QString text, bool readOnly);
    // Does not touch the face; the callback is read at the moment the dialog is to open.
    void setOnOpen(std::function<void()> onOpen) { onOpen_ = std::move(onOpen); }

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString label_;
    QString text_;
    // Has no default here; rebuild() sets it, and the constructor runs rebuild() before anything
    // can read it.
    bool readOnly_;
    bool onPrimary_;
    std::function<void()> onOpen_;
    QWidget* face_ = nullptr;
    FieldDecorator* decorator_ = nullptr;
};

template<class T>
struct FieldDropDownMultiSelectOptions {
    QString label;
    QList<T> items;
    // The order matters: the labels appear in the field in this order, and the dialog starts from
    // the same list.
    QList<T> selected;
    // The field's text.
    std::function<QString(const T&)> itemLabel;
    // The dialog's rows.
    std::function<QString(const T&)> dialogItemLabel;
    // Optional; handed to the dialog so that a search can match more than the visible label.
    std::function<QStringList(const T&)> searchTerms;
    bool readOnly = false;
    std::function<void(const QList<T>&)> onChanged;
    // The field stands on the primary colour (a dark card) and uses light colours.
    bool onPrimary = false;
};

template<class T>
class FieldDropDownMultiSelect final : public FieldDropDownMultiSelectBase {
public:
    using Options = FieldDropDownMultiSelectOptions<T>;

    // The base class is initialised before options_, so label, text and flags are read from the
    // parameter before it is moved from.
    explicit FieldDropDownMultiSelect(Options options, QWidget* parent = nullptr)
        : FieldDropDownMultiSelectBase(options.label, textOf(options), options.readOnly, options.onPrimary, parent),
          options_(std::move(options))
    {
        // Captures this and reads options_ on each opening, so the callback installed once also
        // serves the options set by later update() calls.
        setOnOpen([this] {
            // The dialog's coroutine is detached because a click handler cannot wait for it. It
            // gets copies of the options, so an update() while the dialog is open does not change
            // what it shows or which onChanged it calls.
            detach(FieldMultiSelectDialog<T>::show(this, {.title = options_.label,
                                                          .items = options_.items,
                                                          .initialSelected = options_.selected,
                                                          .itemLabel = options_.dialogItemLabel,
                                                          .searchTerms = options_.searchTerms,
                                                          .onConfirm = options_.onChanged}));
        });
    }

    // options_ is assigned first, since both the new text and the next dialog are taken from it.
    void update(Options options)
    {
        options_ = std::move(options);
        rebuild(options_.label, textOf(options_), options_.readOnly);
    }

    // Static because the constructor needs it before options_ exists. Labels "A" and "B" give "A,
    // B", and an empty selection gives "-"; without itemLabel each item adds an empty string, so
    // two items give just ", ".
    static QString textOf(const Options& options)
    {
        if (options.selected.isEmpty())
            return QStringLiteral("-");
        QStringList labels;
        for (const T& item : options.selected)
            labels.append(options.itemLabel ? options.itemLabel(item) : QString());
        return labels.join(QStringLiteral(", "));
    }

private:
    Options options_;
};
