#pragma once

// The document kit: the small layout model the PDF documents are built from, painted with QPainter on a
// QPdfWriter (1 unit = 1 point, y pointing down). A document is a tree of nodes made by the builder
// functions below; pdf_document.h lays the trees out on pages and paints them.
//
// Layout follows box constraints: a parent hands each child a minimum and maximum size, the child picks
// its size within them, the parent places it. Rows and columns share free space among flexible children
// (expanded, spacer) by their flex factors. Text is measured with fonts bound to the writer, without
// hinting and without font merging, so what is measured is what is painted. A node is laid out once per
// place it appears; builders make fresh nodes for every page.

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "app/data/documents/pdf/pdf_fonts.h"

class QPaintDevice;
class QPainter;
class QFont;

namespace pdf {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct EdgeInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static EdgeInsets all(double value) { return {value, value, value, value}; }
    static EdgeInsets symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
    double horizontal() const { return left + right; }
    double vertical() const { return top + bottom; }
    bool operator==(const EdgeInsets&) const = default;
};

// x and y from -1 (left, top) to 1 (right, bottom).
struct Alignment {
    double x = -1;
    double y = -1;

    static constexpr Alignment topLeft() { return {-1, -1}; }
    static constexpr Alignment topCenter() { return {0, -1}; }
    static constexpr Alignment topRight() { return {1, -1}; }
    static constexpr Alignment centerLeft() { return {-1, 0}; }
    static constexpr Alignment center() { return {0, 0}; }
    static constexpr Alignment centerRight() { return {1, 0}; }
    static constexpr Alignment bottomLeft() { return {-1, 1}; }
    static constexpr Alignment bottomCenter() { return {0, 1}; }
    static constexpr Alignment bottomRight() { return {1, 1}; }
    // Where a child of `child` size lies inside `outer`.
    QPointF offsetFor(QSizeF outer, QSizeF child) const;
    bool operator==(const Alignment&) const = default;
};

struct Constraints {
    double minWidth = 0;
    double maxWidth = kInfinity;
    double minHeight = 0;
    double maxHeight = kInfinity;

    static Constraints tight(QSizeF size) { return {size.width(), size.width(), size.height(), size.height()}; }
    static Constraints loose(QSizeF size) { return {0, size.width(), 0, size.height()}; }
    bool hasBoundedWidth() const { return maxWidth < kInfinity; }
    bool hasBoundedHeight() const { return maxHeight < kInfinity; }
    Constraints loosened() const { return {0, maxWidth, 0, maxHeight}; }
    // Smaller by the insets on every side, never below zero.
    Constraints deflated(const EdgeInsets& insets) const;
    // `width` and `height` (where given) pulled into these constraints, as tight constraints.
    Constraints tightenedTo(std::optional<double> width, std::optional<double> height) const;
    QSizeF constrain(QSizeF size) const;
    QSizeF biggest() const;
};

struct TextStyle {
    PdfFont font;
    double size = 10.5;
    QColor color = Qt::black;
    double letterSpacing = 0;
    bool strikeOut = false;
    // Extra space between lines of a paragraph.
    double lineSpacing = 0;

    TextStyle withColor(QColor value) const;
    TextStyle withSize(double value) const;
    bool operator==(const TextStyle&) const = default;
};

// The faces of a document's text: the base face, the bold face and the faces that stand in for glyphs
// the base lacks. Fonts are never merged, so a document lists only faces it has.
struct Theme {
    PdfFont base;
    PdfFont bold;
    QList<PdfFont> fontFallback;
};

// A piece of a paragraph; without a style of its own it takes the paragraph's.
struct TextSpan {
    QString text;
    std::optional<TextStyle> style;
};

enum class TextAlign { left, right, center, justify };

struct TextOptions {
    TextAlign align = TextAlign::left;
    // Lines beyond this many are left out; 0 = no limit.
    int maxLines = 0;
};

enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch };
enum class MainAxisSize { max, min };

struct FlexOptions {
    MainAxisAlignment main = MainAxisAlignment::start;
    CrossAxisAlignment cross = CrossAxisAlignment::center;
    MainAxisSize size = MainAxisSize::max;
    // Space between neighbouring children.
    double gap = 0;
};

struct Border {
    QColor color = Qt::black;
    double width = 1;
};

struct BoxOptions {
    std::optional<double> width;
    std::optional<double> height;
    EdgeInsets padding;
    std::optional<QColor> fill;
    std::optional<Border> border;
    double radius = 0;
    // Clips the child to the box's (rounded) outline.
    bool clip = false;
    // With an alignment the box fills the room it is given and places its child there.
    std::optional<Alignment> alignment;
};

enum class ImageFit { contain, cover, fill };

struct ImageOptions {
    std::optional<double> width;
    std::optional<double> height;
    ImageFit fit = ImageFit::contain;
    Alignment alignment = Alignment::center();
};

// A column's share of a table's width: a fixed width, or a flex share of what the fixed columns leave.
struct TableColumn {
    double flex = 1;
    std::optional<double> width;
};

struct TableRow {
    QList<std::shared_ptr<class Node>> cells;
    std::optional<QColor> fill;
};

struct TableOptions {
    // One per column; columns without an entry take flex 1.
    QList<TableColumn> columns;
    EdgeInsets cellPadding;
    Alignment cellAlignment = Alignment::topLeft();
    // Rules between neighbouring rows, and under the last row on each page the table reaches.
    std::optional<Border> insideHorizontal;
    std::optional<Border> bottom;
};

// What a node is laid out for: the device its fonts are bound to.
struct LayoutContext {
    QPaintDevice* device = nullptr;
};

class Node {
public:
    virtual ~Node() = default;

    // Lays the node out within `constraints` and keeps the result until the next layout.
    QSizeF layout(const LayoutContext& context, const Constraints& constraints);
    QSizeF size() const { return size_; }
    // Paints the laid-out node with its top left corner at `topLeft`.
    virtual void paint(QPainter& painter, QPointF topLeft) const = 0;

    // A flexible child of a row or column takes a share of the free space: tight when `expands`, else up
    // to it. 0 = not flexible.
    int flex() const { return flex_; }
    bool expands() const { return expands_; }
    void setFlex(int flex, bool expands)
    {
        flex_ = flex;
        expands_ = expands;
    }

    // A node a page flow may split between its parts (a table between its rows); the others move to the
    // next page whole.
    virtual int partCount() const { return 0; }
    virtual double partHeight(int) const { return 0; }
    virtual void paintParts(QPainter&, QPointF, int, int) const {}

protected:
    virtual QSizeF performLayout(const LayoutContext& context, const Constraints& constraints) = 0;

private:
    QSizeF size_;
    int flex_ = 0;
    bool expands_ = true;
};

using NodePtr = std::shared_ptr<Node>;

// The writer's font for a style: bound to `device`, unhinted, never merged with other fonts. Its sizes are
// in the device's units (Qt sets fonts in whole device pixels).
QFont qFontFor(const TextStyle& style, QPaintDevice* device);

NodePtr text(const QString& text, const TextStyle& style, TextOptions options = {});
NodePtr richText(QList<TextSpan> spans, const TextStyle& style, TextOptions options = {});
NodePtr row(QList<NodePtr> children, FlexOptions options = {});
NodePtr column(QList<NodePtr> children, FlexOptions options = {});
// A child taking its flex share of a row's or column's free space, exactly (expanded) or at most (flexible).
NodePtr expanded(NodePtr child, int flex = 1);
NodePtr flexible(NodePtr child, int flex = 1);
// Empty flexible space.
NodePtr spacer(int flex = 1);
// A fixed size (where given) around an optional child.
NodePtr sizedBox(std::optional<double> width, std::optional<double> height, NodePtr child = nullptr);
NodePtr padding(EdgeInsets insets, NodePtr child);
NodePtr box(BoxOptions options, NodePtr child = nullptr);
// Fills the room it is given (where bounded) and places the child there.
NodePtr align(Alignment alignment, NodePtr child);
NodePtr image(QImage image, ImageOptions options = {});
NodePtr table(QList<TableRow> rows, TableOptions options = {});
NodePtr wrap(QList<NodePtr> children, double spacing = 0, double runSpacing = 0);
// Children that a page flow keeps on one page: they move to the next page together when they do not fit
// (a total with its payment block, a signature with the paragraph it signs). Full width, stacked.
NodePtr keepTogether(QList<NodePtr> children);
// A horizontal rule across the width, centred in `height` (the thickness when none).
NodePtr divider(double thickness, QColor color, std::optional<double> height = std::nullopt);
// Painting of its own in a box of the given size (the room it is given where none).
NodePtr canvas(std::optional<double> width, std::optional<double> height,
               std::function<void(QPainter&, const QRectF&)> paint);

} // namespace pdf
