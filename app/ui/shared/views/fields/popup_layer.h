#pragma once

// Pop-ups anchored to a field (suggestion lists, menus, pickers) are drawn inside the window, like the
// dialogs: a transparent layer over the whole window holds one card at a place the caller computes from
// its anchor. A press outside the card dismisses the pop-up and goes no further; Escape dismisses it
// while the layer has the keyboard. A layer that does not take the keyboard leaves it with the field
// (the suggestion list: typing goes on while it shows).

#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/icons/symbol.h"

class PopupLayer final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool takesFocus = true;
    };

    // Opens over the window of `context` with `card` placed at `cardGeometry` (window coordinates).
    PopupLayer(QWidget* context, QWidget* card, const QRect& cardGeometry, Options options);
    ~PopupLayer() override;

    // The open layers of `window`, bottom first.
    static QList<PopupLayer*> openLayers(const QWidget* window);

    QWidget* card() const { return card_; }
    void setCardGeometry(const QRect& cardGeometry);
    // Called once when the pop-up is dismissed by a press outside, Escape or the window going.
    void setOnDismiss(std::function<void()> onDismiss) { onDismiss_ = std::move(onDismiss); }
    // Hides the layer and deletes it later, without the dismiss hook.
    void closeQuietly();
    bool isClosing() const { return closing_; }
    // Dismisses as a press outside would.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> card_;
    std::function<void()> onDismiss_;
    bool closing_ = false;
};

// The card of a pop-up: a rounded surface in one colour holding one child with padding above and below.
// Its layer draws the shadow of its elevation around it (the pop-ups' colours are those of the page).
class PopupSurface final : public QWidget {
    Q_OBJECT
public:
    PopupSurface(QWidget* child, const QColor& color, int radius, int verticalPadding, int elevation = 4,
                 QWidget* parent = nullptr);

    QColor color() const { return color_; }
    int radius() const { return radius_; }
    int elevation() const { return elevation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int radius_;
    int elevation_;
};

// A tappable row of a pop-up list: its content with padding, and a tint while highlighted.
class PopupRow final : public ClickableSurface {
    Q_OBJECT
public:
    PopupRow(QWidget* content, const QMargins& padding, std::function<void()> onTap, QWidget* parent = nullptr);

    void setHighlighted(bool highlighted, const QColor& tint);
    bool isHighlighted() const { return highlighted_; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlighted_ = false;
    QColor tint_;
};

// `content` at its own width at the start of a row (a pill in a list tile).
QWidget* startAligned(QWidget* content);

// Rows under each other, scrolling once they pass `maxHeight`.
QWidget* popupList(const QList<PopupRow*>& rows, std::optional<int> maxHeight);

// One entry of a context menu: a symbol, the text and what it does.
struct PopupMenuEntry {
    Symbol icon;
    QString text;
    std::function<void()> onSelected;
};

// A context menu at `position` (window coordinates, kept inside the window): entries 48 high, each its
// symbol in on-primary, a gap of 8 and the text, on `color` with corner radius 24. Choosing an entry
// closes the menu, then runs it.
PopupLayer* showPopupMenu(QWidget* context, QPoint position, const QList<PopupMenuEntry>& entries, const QColor& color);

// The geometry of a card below `anchor`: at its left edge, `gap` below its bottom, as wide as it (at
// least `minWidth`), `height` high; moved up or left to stay inside the window where it can.
QRect belowAnchor(const QWidget* anchor, int gap, int height, int minWidth = 0);

struct AnchoredListStyle {
    QColor color;
    int radius = 16;
    int elevation = 10;
    // Between the anchor's bottom and the card.
    int gap = 4;
    int verticalPadding = 8;
    QMargins rowPadding = QMargins(16, 0, 16, 0);
    int rowMinHeight = 48;
    std::optional<int> maxHeight;
};

// A list under `anchor`, as wide as it: one row per content widget. Choosing a row closes the list, then
// calls `onChosen` with its index; a press outside or Escape closes it without a choice (`onDismiss`).
PopupLayer* showAnchoredList(QWidget* anchor, const QList<QWidget*>& rowContents, const AnchoredListStyle& style,
                             std::function<void(int)> onChosen, std::function<void()> onDismiss = {});
