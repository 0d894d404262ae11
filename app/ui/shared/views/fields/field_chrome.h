#pragma once

// What the kit's form fields share: the label (with the required star), the underlined frame of the edit
// face with its floating label, underline and message, and the compact label-over-value read face. Each
// field paints through these, so all of them look and measure alike.

#include <functional>
#include <optional>

#include <QColor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/shared/theme/text_style.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/time/scheduler.h"

class BaseText;
class KitButton;
class QLabel;
class RequiredStar;
class TooltipDefault;

// The style of typed values and of the labels of the edit face: the theme's body-large style.
TextStyle fieldInputStyle();

// A field's label: the text, and for a required field a blank and a "*" in the error colour (weight 700),
// which explains itself with the tooltip "Pflichtfeld". The frame around it sets its style as the label
// floats and rests.
class FieldLabel final : public QWidget {
    Q_OBJECT
public:
    FieldLabel(const QString& text, bool isRequired, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    QString text() const { return text_; }
    bool isRequired() const { return star_ != nullptr; }
    TooltipDefault* star() const { return star_; }
    TextStyle textStyle() const { return style_; }
    void setTextStyle(const TextStyle& style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    TextStyle style_;
    TooltipDefault* star_ = nullptr;
    RequiredStar* starText_ = nullptr;
};

// The label of a form field: the plain label, or with `isRequired` the label with its star.
FieldLabel* buildRequiredFieldLabel(const QString& label, bool isRequired, Scheduler& scheduler = Scheduler::system());

// The colours of an underlined frame.
struct FieldLook {
    QColor restingLabel;
    QColor floatingLabel;
    QColor enabledLine;
    int enabledWidth = 1;
    QColor focusedLine;
    int focusedWidth = 2;
};

// The underlined frame of an edit face: the content (an editor or a shown value) with an optional suffix
// at its end, the label resting in the content's place while the field is empty and unfocused and
// floating small above it otherwise, the underline (focused or enabled) and, under it, a message in the
// error colour. With a message the underline is the error colour at width 2.
class FieldDecorator final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentTop = 22;
    static constexpr int kContentBottom = 10;
    static constexpr int kMessageHeight = 20;
    static constexpr int kFloatingLabelSize = 12;

    FieldDecorator(QWidget* content, FieldLabel* label, QWidget* suffix = nullptr, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    FieldLabel* label() const { return label_; }
    QWidget* suffix() const { return suffix_; }

    void setLook(const FieldLook& look);
    const FieldLook& look() const { return look_; }
    void setFocusedLook(bool focused);
    bool isFocusedLook() const { return focused_; }
    void setEmpty(bool empty);
    void setAlwaysFloat(bool alwaysFloat);
    bool isLabelFloating() const;
    void setMessage(std::optional<QString> message);
    std::optional<QString> message() const { return message_; }

    // The underline as drawn now: colour and width.
    QColor lineColor() const;
    int lineWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A click on the label (which rests over the content) or beside the content goes into the content.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void arrange();
    int contentHeight() const;

    QWidget* content_;
    FieldLabel* label_;
    QWidget* suffix_;
    FieldLook look_;
    bool focused_ = false;
    bool empty_ = true;
    bool alwaysFloat_ = false;
    std::optional<QString> message_;
};

// A value as selectable text in a style, the click-free way to show a value that a person may copy.
QLabel* selectableText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

// The read face shared by the fields: the label at size 12 in `labelColor`, a gap, then the value
// widget; the whole spans the width with a margin above and below.
class FieldReadView : public QWidget {
    Q_OBJECT
public:
    FieldReadView(const QString& label, const QColor& labelColor, int gap, QWidget* value, int verticalMargin,
                  QWidget* parent = nullptr);

    BaseText* labelText() const { return label_; }
    QWidget* value() const { return value_; }

private:
    BaseText* label_;
    QWidget* value_;
};

// A frameless plain-text editor that grows from `minLines` to `maxLines` lines of text (none: without
// limit) and scrolls beyond.
class GrowingTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, std::optional<int> maxLines, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int minLines_;
    std::optional<int> maxLines_;
};

// Whether a focus gain is the user moving to a field (tabbing, clicking, a request of the screen), which
// opens a picker field, rather than the window becoming active again or focus coming back from a pop-up.
bool isFocusArrival(Qt::FocusReason reason);

// A bare icon button without padding: `icon` at `iconSize` in `color`, at least `minimum` large.
KitButton* compactIconButton(Symbol icon, int iconSize, const QColor& color, QSize minimum,
                             std::function<void()> onPressed);
