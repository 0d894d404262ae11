#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/icons/symbol.h"

class ButtonIcon;
class QLineEdit;

struct FieldOutlinedTextOptions {
    QString hint;
    Qt::InputMethodHints keyboardType = Qt::ImhNone;
    int minLines = 1;
    int maxLines = 1;
    bool autofocus = false;
    std::shared_ptr<TextController> controller;
    // The primary container colour when none.
    std::optional<QColor> fillColor;
    std::function<void(const QString&)> onSubmitted;
    std::function<void(const QString&)> onChanged;
    // A 1.5 line only with one.
    std::optional<QColor> borderColor;
    int borderRadius = 32;
    bool showClearButton = false;
    bool showFilterButton = false;
    std::function<void()> onFilter;
    bool isPassword = false;
    std::optional<Symbol> prefixIcon;
    QStringList autofillHints;
};

// A rounded filled text box without underline: the hint in the body-large style on the secondary
// container colour, the text in the dark body-large style, an optional symbol in front and at the end a
// password eye (obscured at first), or with showClearButton a close button while there is text and a
// filter button while there is none and showFilterButton is set.
class FieldOutlinedText : public QWidget {
    Q_OBJECT
public:
    using Options = FieldOutlinedTextOptions;

    explicit FieldOutlinedText(Options options, QWidget* parent = nullptr);

    TextController& controller() { return *controller_; }
    // A QLineEdit, or a GrowingTextEdit for more than one line.
    QWidget* editor() const { return editor_; }
    QLineEdit* lineEdit() const;
    const Options& options() const { return options_; }
    // The end button shown now: the eye, the close or the filter button; null for none.
    ButtonIcon* suffixButton() const;
    bool isObscured() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSuffix();

    Options options_;
    std::shared_ptr<TextController> controller_;
    QWidget* editor_ = nullptr;
    ButtonIcon* eye_ = nullptr;
    ButtonIcon* clear_ = nullptr;
    ButtonIcon* filter_ = nullptr;
};

struct FieldOutlinedSearchOptions {
    std::shared_ptr<TextController> controller;
    bool showFilterButton = false;
    std::function<void()> onFilter;
    bool autofocus = false;
    std::function<void(const QString&)> onSubmitted;
};

// The search box: a FieldOutlinedText with the hint "Suchen", the search symbol in front and the clear
// button, on the primary container colour with radius 32.
class FieldOutlinedSearch final : public FieldOutlinedText {
    Q_OBJECT
public:
    using SearchOptions = FieldOutlinedSearchOptions;

    explicit FieldOutlinedSearch(SearchOptions options, QWidget* parent = nullptr);
};
