#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/text/base_text.h"

// A page title in the blurred toolbar and some dialogs: the large title in the plain (light) style.
class TextPageTitle final : public QWidget {
    Q_OBJECT
public:
    explicit TextPageTitle(const QString& text, QWidget* parent = nullptr);

    BaseText* label() const { return label_; }

private:
    BaseText* label_;
};

// The title of a table column: the small title when `small`, else the medium one; one line, cut with an
// ellipsis.
class TextTableTitle final : public QWidget {
    Q_OBJECT
public:
    explicit TextTableTitle(const QString& text, bool dark = false, bool small = false,
                            std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    BaseText* label() const { return label_; }

private:
    BaseText* label_;
};

// The placeholder of an empty list: the icon (32) over the text (medium title), centred, padded 16. Without
// a colour the icon is on-primary-container and the text dark; with one both take it.
class TextEmptyList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 32;

    TextEmptyList(const QString& text, Symbol icon, std::optional<QColor> color = std::nullopt,
                  QWidget* parent = nullptr);

    QColor iconColor() const;
    BaseText* label() const { return label_; }

private:
    QColor iconColor_;
    BaseText* label_;
};

// An empty-list placeholder on primary-coloured surfaces: in on-primary.
class TextEmptyListOnPrimary final : public TextEmptyList {
public:
    TextEmptyListOnPrimary(const QString& text, Symbol icon, QWidget* parent = nullptr);
};
