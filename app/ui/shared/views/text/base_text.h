#pragma once

// The kit's text: every label, title and paragraph of a screen is one of the family below, each bound to
// one theme style and to its dark variant (dark-teal text for the light cards). Drawn by the widget itself
// with QTextLayout, so that line count, ellipsis and decoration follow the same rules everywhere.

#include <optional>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/theme/text_style.h"

enum class TextOverflow { clip, ellipsis, visible };
enum class TextDecoration { underline, lineThrough, overline };

struct TextOptions {
    std::optional<Qt::Alignment> textAlign;
    std::optional<int> maxLines;
    // An ellipsis when maxLines is set and none is given.
    std::optional<TextOverflow> overflow;
    // The dark style (for light cards) instead of the theme's plain one.
    bool dark = false;
    // Replaces the colour of the chosen style.
    std::optional<QColor> color;
    // Drawn in the text's colour.
    std::optional<TextDecoration> decoration;
};

// A font weight (100…900) and italic for the members that take them; unset keeps the theme's.
struct FontOverride {
    std::optional<int> weight;
    std::optional<bool> italic;
};

class BaseText : public QWidget {
    Q_OBJECT
public:
    BaseText(const QString& text, const TextStyle& lightStyle, const TextStyle& darkStyle, TextOptions options = {},
             QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    const TextOptions& options() const { return options_; }

    // The style drawn: the dark or the light one, with the colour and decoration applied.
    TextStyle style() const { return style_; }
    // The colour of the decoration line: the style's (possibly overridden) colour; none without one.
    std::optional<QColor> decorationColor() const;
    std::optional<TextOverflow> effectiveOverflow() const;

    // The lines drawn at the current width.
    QStringList shownLines() const { return linesAt(width()); }
    QStringList linesAt(int width) const;
    qreal lineHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShortenedTooltip();

    QString text_;
    QString shortenedTooltip_;
    TextOptions options_;
    TextStyle style_;
};

// Lays `text` out at `width` in `font`: wrapped at word boundaries (anywhere when a word is longer than
// the line), at most `maxLines` lines when given. With an ellipsis the last line keeps the rest of the
// text and ends in "…" when it does not fit; otherwise the text is cut after the last line.
QStringList layoutTextLines(const QString& text, const QFont& font, int width, std::optional<int> maxLines,
                            TextOverflow overflow);

class TextDisplayMedium final : public BaseText {
public:
    explicit TextDisplayMedium(const QString& text, TextOptions options = {}, QWidget* parent = nullptr);
};

class TextTitleLarge final : public BaseText {
public:
    explicit TextTitleLarge(const QString& text, TextOptions options = {}, QWidget* parent = nullptr);
};

class TextTitleMedium final : public BaseText {
public:
    explicit TextTitleMedium(const QString& text, TextOptions options = {}, QWidget* parent = nullptr);
};

class TextTitleSmall final : public BaseText {
public:
    explicit TextTitleSmall(const QString& text, TextOptions options = {}, std::optional<int> fontWeight = std::nullopt,
                            QWidget* parent = nullptr);
};

class TextBodyLarge final : public BaseText {
public:
    explicit TextBodyLarge(const QString& text, TextOptions options = {}, QWidget* parent = nullptr);
};

class TextBodyMedium final : public BaseText {
public:
    explicit TextBodyMedium(const QString& text, TextOptions options = {}, FontOverride font = {},
                            QWidget* parent = nullptr);
};

class TextBodySmall final : public BaseText {
public:
    explicit TextBodySmall(const QString& text, TextOptions options = {}, std::optional<int> fontWeight = std::nullopt,
                           QWidget* parent = nullptr);
};
