#pragma once

// The frosted card almost all content sits in: rounded (32, or 16 when nested), translucent dark teal with
// white text or a white card with dark-teal text, an optional header (icon, title, count badge, subtitle,
// trailing widget) and a 1-pixel border. Qt Widgets cannot blur what lies behind a widget cheaply, so the
// frosted card draws its translucent fill alone; the blur stays a parameter that nothing draws.

#include <functional>
#include <optional>

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/rounded_path.h"

class BaseText;

struct SectionOptions {
    std::optional<QString> title;
    std::optional<QMargins> padding;
    std::optional<QColor> backgroundColor;
    bool dark = true;
    bool roundBottom = true;
    bool roundTop = true;
    bool roundRight = true;
    std::function<void()> onTap;
    bool frosted = true;
    qreal blur = 6;
    int level = 1;
    // 0…255; see cardColor().
    std::optional<int> alpha;
    std::optional<Symbol> icon;
    std::optional<QString> subtitle;
    bool bordered = true;
    std::optional<QColor> borderColor;
    // A badge after the title, only when above 0.
    std::optional<int> count;
    std::optional<QColor> countColor;
    QWidget* trailing = nullptr;
};

class Section : public ClickableSurface {
    Q_OBJECT
public:
    using Options = SectionOptions;

    explicit Section(QWidget* child, Options options = {}, QWidget* parent = nullptr);

    // On-primary at 18 %.
    static QColor defaultBorderColor();

    const Options& options() const { return options_; }
    QWidget* child() const { return child_; }
    // The colour before translucency: the background colour, else the dark card teal, else the primary
    // container.
    QColor baseColor() const;
    // What the card is filled with: the base colour at the alpha (215 with a background colour, 150 dark,
    // 215 light) when frosted, else the base colour.
    QColor cardColor() const;
    // The text and icon colour of the header.
    QColor foregroundColor() const;
    CornerRadii cornerRadii() const;
    QColor borderColor() const;
    // Null without a title / without a badge.
    QWidget* header() const { return header_; }
    QWidget* countBadge() const { return countBadge_; }
    BaseText* titleLabel() const { return titleLabel_; }

    // Squares or rounds the bottom corners (the shrinking table section does).
    void setRoundBottom(bool roundBottom);
    // A new subtitle text; only for a section built with a subtitle.
    void setSubtitle(const QString& subtitle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    // Child widgets are not clipped by the painted card: the content gets the card's rounded outline as
    // its mask, so nothing it draws shows outside the corners.
    void clipContent();

    Options options_;
    QWidget* child_;
    QWidget* header_ = nullptr;
    QWidget* countBadge_ = nullptr;
    BaseText* titleLabel_ = nullptr;
    BaseText* subtitleLabel_ = nullptr;
};
