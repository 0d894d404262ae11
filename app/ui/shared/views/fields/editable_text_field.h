#pragma once

// A value on a settings page or filter bar as a rounded tile that edits in place: its symbol and text,
// and on hover an edit symbol; a click switches to a text box with a save button (or, with onTap, does
// what the owner says, which the drop-down tiles use to open their lists).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

class KitButton;
class FieldOutlinedText;
class Pad;

struct EditableTextFieldOptions {
    Symbol icon;
    // Left of, above and below the symbol; 8 right of it.
    int iconPadding = 8;
    // Shown on hover while not editing; the edit symbol when none.
    std::optional<Symbol> trailingIcon;
    QString hint;
    // Replaces switching to editing.
    std::function<void()> onTap;
    std::function<void(const QString&)> onSave;
    bool startEditingWhenEmpty = false;
    bool autofocus = false;
    bool saveDisabled = false;
    bool keepEditingAfterSave = false;
    // Required: the text shown and edited.
    std::shared_ptr<TextController> controller;
    // The symbols' colour; on-secondary when none.
    std::optional<QColor> color;
    // Runs the trailing slot's cross-fade.
    Scheduler* scheduler = &Scheduler::system();
};

class EditableTextField final : public ClickableSurface {
    Q_OBJECT
public:
    using Options = EditableTextFieldOptions;

    // The trailing slot's cross-fade between save button, hover symbol and nothing.
    static constexpr std::chrono::milliseconds kTrailingFade{300};

    explicit EditableTextField(Options options, QWidget* parent = nullptr);

    bool isEditing() const { return editing_; }
    bool isHovered() const { return hovered_; }
    void setEditing(bool editing);
    // The text box while editing.
    FieldOutlinedText* textBox() const { return textBox_; }
    // The save button while editing (none with saveDisabled).
    KitButton* saveButton() const { return save_; }
    // The symbol at the end while not editing and hovered.
    QWidget* trailing() const { return trailing_; }
    // What the trailing slot faded out and still shows while the fade runs.
    QWidget* fadingOut() const { return outgoing_.data(); }
    void save();
    // The leading symbol; a field whose unit follows a setting changes it in place.
    Symbol icon() const { return options_.icon; }
    void setIcon(Symbol icon);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Trailing { none, save, hint };

    void build();
    void refreshTrailing(bool animate);
    QColor color() const;

    Options options_;
    bool editing_ = false;
    bool hovered_ = false;
    Pad* iconPad_ = nullptr;
    QWidget* middle_ = nullptr;
    QWidget* slot_ = nullptr;
    FieldOutlinedText* textBox_ = nullptr;
    KitButton* save_ = nullptr;
    QWidget* trailing_ = nullptr;
    Trailing trailingKind_ = Trailing::none;
    QWidget* slotChild_ = nullptr;
    QPointer<QWidget> outgoing_;
    TimedTransition fade_;
};
