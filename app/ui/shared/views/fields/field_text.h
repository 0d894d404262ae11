#pragma once

// The text field of every form: an underlined edit face (validation, suggestion list with keys, line
// breaks folded in one-line fields) and a read face that shows the value as text, switches to editing on
// a tap and offers copy / write / call / messenger / map actions on e-mail addresses, phone numbers and
// postal addresses.
//
// Decided: the owner changes a field by calling update() with new options, as it would rebuild it; the
// text lives in a TextController the owner may share, so it survives switching between the faces. The
// suggestion list is a pop-up layer over the window anchored under the field; it does not take the
// keyboard, an event filter on the editor hands it the arrow keys, Enter and Escape.

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/views/fields/field_services.h"
#include "app/ui/shared/views/fields/field_validation.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"

class FieldDecorator;
class QLineEdit;
class QPlainTextEdit;

// Rewrites a typed text (the whole new text) before it is taken.
using InputFormatter = std::function<QString(const QString&)>;

// Keeps only the digits 0–9 of what was typed.
InputFormatter digitsOnlyFormatter();

struct FieldTextOptions {
    QString label;
    // The owner's text; suggestions and folding line breaks of texts the owner sets work only with one.
    std::shared_ptr<TextController> controller;
    // The start text without a controller.
    QString initialValue;
    Qt::InputMethodHints keyboardType = Qt::ImhNone;
    bool autofocus = false;
    std::function<void(const QString&)> onChanged;
    // Runs after the built-in rules.
    FieldValidator validator;
    // Run before the built-in line-break filter.
    QList<InputFormatter> inputFormatters;
    bool readOnly = false;
    QStringList suggestions;
    std::function<void(const QString&)> onSuggestionSelected;
    std::optional<QColor> underlineColor;
    // The suggestion list's and the menus' background, the copy toasts' accent; the secondary colour
    // when none.
    std::optional<QColor> popupColor;
    bool isPhone = false;
    bool isEmail = false;
    bool isAddress = false;
    // Shows an information symbol with this tooltip beside the read face.
    QString tooltip;
    bool multiline = false;
    std::optional<QColor> cursorColor;
    std::optional<QColor> textColor;
    // Submitting with no suggestion showing.
    std::function<void(const QString&)> onSubmitted;
    bool highlightWhenEmpty = false;
    bool isRequired = false;
    // What the field says when required and empty; "Pflichtfeld" when none.
    std::optional<QString> requiredMessage;
    // The read face stands on a light card.
    bool dark = false;
    // Asks the owner to switch from the read face to editing.
    std::function<void()> onEdit;
    // Offers "E-Mail schreiben" in the e-mail menu.
    std::function<void()> onComposeEmail;
    QString emptyLabel = QStringLiteral("Hinzufügen");
    QString hint;
    int minLines = 1;
    // None: grows with its text. 1 with obscureText.
    std::optional<int> maxLines = 1;
    bool obscureText = false;
};

class FieldText final : public QWidget, public ValidatingField {
    Q_OBJECT
public:
    using Options = FieldTextOptions;

    // The wait after losing focus before the suggestion list closes (a tap on a row lands first).
    static constexpr std::chrono::milliseconds kFocusLossDelay{200};
    // The wait after a copy before its toast.
    static constexpr std::chrono::milliseconds kCopyToastDelay{100};
    // How long a tap on the read face waits for a second one when a double tap means editing.
    static constexpr std::chrono::milliseconds kDoubleTapTimeout{300};

    explicit FieldText(Options options, FieldServices services = {}, QWidget* parent = nullptr);
    ~FieldText() override;

    // The owner's rebuild: takes new options, keeps the editor (and its focus) where it can.
    void update(Options options);
    const Options& options() const { return options_; }

    // The owner's controller, else the field's own (made from initialValue on first use).
    TextController& controller();
    QString text() { return controller().text(); }

    std::optional<QString> validate() override;
    // The message shown under the edit face, if any.
    std::optional<QString> message() const;

    bool isHighlighted() const { return highlighted_; }
    bool isReadFace() const { return options_.readOnly; }
    // The editor of the edit face: a QLineEdit or a QPlainTextEdit; null on the read face.
    QWidget* editor() const { return editor_; }
    QLineEdit* lineEdit() const;
    QPlainTextEdit* plainTextEdit() const;
    FieldDecorator* decorator() const { return decorator_; }
    QWidget* readFace() const { return readFace_; }

    // The suggestion list while it shows.
    bool isSuggestionListShown() const;
    QStringList filteredSuggestions() const { return filtered_; }
    int highlightedIndex() const { return highlightedIndex_; }
    PopupLayer* suggestionLayer() const { return overlay_.data(); }
    QList<PopupRow*> suggestionRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildEditFace();
    void buildReadFace();
    void applyEditLook();
    void connectController();
    void onControllerText(const QString& text);
    void onEditorEdited(const QString& typed);
    void syncEditorFromController();
    QString editorText() const;
    void setEditorText(const QString& text);
    void refreshHighlight();
    void updateSuggestions();
    void showOverlay();
    void removeOverlay();
    void takeSuggestion(int index);
    bool handleSuggestionKey(QKeyEvent* event);
    void onEditorFocus(bool focused, bool keyboardOrClickAway = false);
    void submit();
    void onReadTap();
    void onReadDoubleTap();
    void readTapAction();
    void enterEditing();
    void showEmailMenu();
    void showPhoneMenu();
    void openAddress();
    void copyWithToast(const QString& text, const QString& toast);
    QColor popupColor() const;
    QColor baseColor() const;

    Options options_;
    FieldServices services_;
    std::shared_ptr<TextController> ownController_;
    QMetaObject::Connection controllerConnection_;
    TextController* listened_ = nullptr;

    QWidget* face_ = nullptr;
    FieldDecorator* decorator_ = nullptr;
    QWidget* editor_ = nullptr;
    QWidget* readFace_ = nullptr;

    QPointer<PopupLayer> overlay_;
    QStringList filtered_;
    int highlightedIndex_ = 0;
    bool highlighted_ = false;
    bool syncing_ = false;
    Subscription focusLossTimer_;
    Subscription tapTimer_;
    Subscription toastTimer_;
    std::optional<QPoint> lastTap_;
    bool afterDoubleClick_ = false;
    LifeGuard alive_;
};
