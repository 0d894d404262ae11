/*
 * Builds page content as a tree of nodes, measures it and paints it with QPainter. The builder
 * functions at the end wrap the node classes in shared pointers. Layout comes first: Node::layout
 * hands constraints down, each performLayout sizes its children and answers a size within its
 * limits, and the node keeps that size together with the offsets, column widths or text lines it
 * worked out. Painting then runs down the same tree with a top-left point and reads those stored
 * results, so a tree must be laid out before it is painted. Sizes and positions are in points;
 * text alone is laid out in device units.
 */
#include "app/data/documents/pdf/pdf_kit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFont>
#include <QPainter>
#include <QPaintDevice>
#include <QPainterPath>
#include <QTextLayout>

namespace pdf {

namespace {

// QTextLayout keeps positions in 26.6 fixed point; an unbounded line is laid out this wide.
constexpr double kUnboundedLineWidth = 1.0e6;

// If low exceeds high, low wins. std::clamp has undefined behaviour there, so this is no drop-in
// candidate for it.
double clampTo(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}

// Device units per point: text is laid out on the device, everything else in points.
double deviceScale(const QPaintDevice* device)
{
    // At 144 dpi this gives 2, so 10 points are 20 device units. Without a device a unit counts as
    // a point.
    return device ? device->logicalDpiX() / 72.0 : 1.0;
}

// Fill, clip and border of a box all take their shape from here, so their corners follow the same
// curve.
QPainterPath outline(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

// The line is centred on the two points, so half its width lies on either side. The flat cap ends
// it exactly at the points, where a square cap would stick out by half the width.
void drawRule(QPainter& painter, const Border& border, QPointF from, QPointF to)
{
    painter.save();
    painter.setPen(QPen(border.color, border.width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(from, to);
    painter.restore();
}

// Lays a child out where a parent gives it the same constraints as itself and paints it in place.
class ProxyNode : public Node {
public:
    // The child must not be null; both layout and paint use it unchecked.
    explicit ProxyNode(NodePtr child) : child_(std::move(child)) {}
    void paint(QPainter& painter, QPointF topLeft) const override { child_->paint(painter, topLeft); }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& constraints) override
    {
        return child_->layout(context, constraints);
    }

    NodePtr child_;
};

// Text of one or more styles, broken into lines by QTextLayout. The finished layout is kept
// between performLayout and paint, along with the scale it was made at.
class TextNode final : public Node {
public:
    TextNode(QList<TextSpan> spans, TextStyle style, TextOptions options)
        : spans_(std::move(spans)), style_(std::move(style)), options_(options)
    {
    }

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        // Without a layout there are no lines yet, and nothing is drawn.
        if (!layout_)
            return;
        // The layout is in the device's units; the painter in points.
        painter.save();
        painter.translate(topLeft);
        // Undoes the device scale, so that lines set in device units land on the painter's points:
        // at 144 dpi the factor is 1/2. The translation comes first because topLeft is already in
        // points.
        painter.scale(1 / scale_, 1 / scale_);
        layout_->draw(&painter, QPointF(0, 0));
        painter.restore();
    }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& constraints) override
    {
        QString all;
        QList<QTextLayout::FormatRange> formats;
        for (const TextSpan& span : spans_) {
            QString piece = span.text;
            // QTextLayout does not break at a newline character, but does at a line separator. One
            // character replaces one, so the range lengths are unaffected.
            piece.replace(u'\n', QChar::LineSeparator);
            // A span's own style replaces the node's style as a whole; the two are not merged.
            const TextStyle& style = span.style ? *span.style : style_;
            QTextLayout::FormatRange range;
            // Ranges count QString's UTF-16 units and start where the joined text ends so far. The
            // append below must therefore come after the range is filled in: for "ab" and "cde"
            // the ranges are 0+2 and 2+3.
            range.start = int(all.size());
            range.length = int(piece.size());
            range.format.setFont(qFontFor(style, context.device));
            range.format.setForeground(style.color);
            formats.append(range);
            all += piece;
        }
        // A new layout is made on each pass, so a node that is measured first and laid out again
        // at another width keeps nothing of the first pass.
        layout_ = std::make_unique<QTextLayout>(all, qFontFor(style_, context.device), context.device);
        QTextOption option;
        // Breaks between words where it can, and inside a word that is wider than the line by
        // itself.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        if (options_.align == TextAlign::justify)
            option.setAlignment(Qt::AlignJustify);
        layout_->setTextOption(option);
        layout_->setFormats(formats);

        // Lines are broken and placed in device units, sizes answered in points.
        scale_ = deviceScale(context.device);
        // With no width limit the division and multiplication cancel, leaving the same number of
        // device units at any resolution.
        const double available
            = (constraints.hasBoundedWidth() ? constraints.maxWidth : kUnboundedLineWidth / scale_) * scale_;
        double y = 0;
        double natural = 0;
        layout_->beginLayout();
        // A maxLines of zero or less means no limit. Otherwise the text past the last permitted
        // line gets no line at all: it is neither drawn nor counted in the height, and no ellipsis
        // marks the cut.
        for (int count = 0; options_.maxLines <= 0 || count < options_.maxLines; ++count) {
            QTextLine line = layout_->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(available);
            if (count > 0)
                y += style_.lineSpacing * scale_;
            line.setPosition(QPointF(0, y));
            y += line.height();
            natural = std::max(natural, line.naturalTextWidth());
        }
        layout_->endLayout();

        // The width is rounded up to a hundredth of a point, 50.123 to 50.13. Rounded down, it
        // could be too narrow for its own text and cause a new line break when a parent lays the
        // text out again at that width.
        const QSizeF size = constraints.constrain(QSizeF(std::ceil(natural / scale_ * 100) / 100, y / scale_));
        // Right and centred lines sit in the width the text ends up with, not in the room it was offered.
        if (options_.align == TextAlign::right || options_.align == TextAlign::center) {
            // The free width beside a line goes wholly to its left for right alignment, and by
            // half for centring. In a text 200 device units wide, a line of 120 starts at 80 or at
            // 40.
            const double factor = options_.align == TextAlign::right ? 1.0 : 0.5;
            for (int i = 0; i < layout_->lineCount(); ++i) {
                QTextLine line = layout_->lineAt(i);
                line.setPosition(
                    QPointF(std::max(0.0, (size.width() * scale_ - line.naturalTextWidth()) * factor), line.y()));
            }
        }
        return size;
    }

private:
    QList<TextSpan> spans_;
    TextStyle style_;
    TextOptions options_;
    std::unique_ptr<QTextLayout> layout_;
    double scale_ = 1;
};

// A row or column. Children without flex are measured first, the flexible ones share what they
// leave, and the alignment options then spread any remaining space. One routine serves both
// directions: "main" is the direction the children follow, "cross" the other.
class FlexNode final : public Node {
public:
    FlexNode(Qt::Orientation direction, QList<NodePtr> children, FlexOptions options)
        : horizontal_(direction == Qt::Horizontal), children_(std::move(children)), options_(options)
    {
    }

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        // The offsets run parallel to the children and exist only after layout.
        for (qsizetype i = 0; i < children_.size(); ++i)
            children_[i]->paint(painter, topLeft + offsets_[i]);
    }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& c) override
    {
        const double maxMain = horizontal_ ? c.maxWidth : c.maxHeight;
        const double minMain = horizontal_ ? c.minWidth : c.minHeight;
        const double maxCross = horizontal_ ? c.maxHeight : c.maxWidth;
        const double minCross = horizontal_ ? c.minHeight : c.minWidth;
        // Flex needs a finite length to divide. Without one, flexible children are laid out like
        // the others, at the length they choose.
        const bool bounded = maxMain < kInfinity;
        // Stretching to an unlimited cross size would demand an infinite minimum, so it applies
        // only where that size is bounded.
        const bool stretch = options_.cross == CrossAxisAlignment::stretch && maxCross < kInfinity;
        auto childConstraints = [&](double low, double high) {
            // When stretching, minimum and maximum coincide and the child has no choice of cross
            // size; otherwise it may be as small as it likes.
            const double crossLow = stretch ? maxCross : 0;
            return horizontal_ ? Constraints{low, high, crossLow, maxCross} : Constraints{crossLow, maxCross, low, high};
        };
        auto mainOf = [this](QSizeF s) { return horizontal_ ? s.width() : s.height(); };
        auto crossOf = [this](QSizeF s) { return horizontal_ ? s.height() : s.width(); };

        // The gaps lie between children, one fewer than there are children. The lower limit keeps
        // an empty list from giving a negative gap.
        const double gaps = options_.gap * double(std::max<qsizetype>(0, children_.size() - 1));
        int totalFlex = 0;
        double allocated = 0;
        double cross = 0;
        for (const NodePtr& child : children_) {
            if (child->flex() > 0 && bounded) {
                totalFlex += child->flex();
                continue;
            }
            // A child without flex gets no limit along the main direction, so a long text in a row
            // stays on one line unless it is wrapped in expanded or flexible.
            const QSizeF s = child->layout(context, childConstraints(0, kInfinity));
            allocated += mainOf(s);
            cross = std::max(cross, crossOf(s));
        }
        if (totalFlex > 0) {
            // For a row 300 wide with a gap of 10, one child of 80 and two with flex 1 and 2, 300
            // - 80 - 20 leaves 200, shared as 66.67 and 133.33. If the other children already fill
            // the row, the shares are zero.
            const double perFlex = std::max(0.0, maxMain - allocated - gaps) / totalFlex;
            for (const NodePtr& child : children_) {
                if (child->flex() <= 0)
                    continue;
                const double share = perFlex * child->flex();
                // An expanding child must fill its share, a merely flexible one may stay smaller.
                // What it leaves unused is not offered to the other flexible children; it becomes
                // free space for the alignment below.
                const QSizeF s = child->layout(context, childConstraints(child->expands() ? share : 0, share));
                allocated += mainOf(s);
                cross = std::max(cross, crossOf(s));
            }
        }

        // Filling the whole length needs a bounded one; otherwise the node is as long as its
        // children and gaps. The clamp after it still applies the parent's minimum and maximum.
        double mainSize = options_.size == MainAxisSize::max && bounded ? maxMain : allocated + gaps;
        mainSize = clampTo(mainSize, minMain, maxMain);
        const double crossSize = clampTo(stretch ? maxCross : cross, minCross, maxCross);

        // Children longer than the node leave no free space, not a negative amount, so they keep
        // their order and run past the end instead of overlapping.
        const double free = std::max(0.0, mainSize - allocated - gaps);
        const auto count = double(children_.size());
        double leading = 0;
        double between = 0;
        // With 30 free and three children, spaceBetween puts 15 between them; spaceAround puts 10
        // between and 5 at each end; spaceEvenly puts 7.5 everywhere. These amounts come on top of
        // the configured gap.
        switch (options_.main) {
        case MainAxisAlignment::start:
            break;
        case MainAxisAlignment::end:
            leading = free;
            break;
        case MainAxisAlignment::center:
            leading = free / 2;
            break;
        case MainAxisAlignment::spaceBetween:
            // A single child has no neighbour to be spaced from and stays at the start; the check
            // also avoids dividing by zero.
            between = count > 1 ? free / (count - 1) : 0;
            break;
        case MainAxisAlignment::spaceAround:
            between = count > 0 ? free / count : 0;
            leading = between / 2;
            break;
        case MainAxisAlignment::spaceEvenly:
            between = free / (count + 1);
            leading = between;
            break;
        }

        // Layout may run more than once, and offsets left from an earlier pass would be read for
        // the wrong children.
        offsets_.clear();
        double position = leading;
        for (const NodePtr& child : children_) {
            const QSizeF s = child->size();
            double crossOffset = 0;
            // Other cross alignments leave the offset at zero; a stretched child already fills the
            // cross size.
            if (options_.cross == CrossAxisAlignment::end)
                crossOffset = crossSize - crossOf(s);
            else if (options_.cross == CrossAxisAlignment::center)
                crossOffset = (crossSize - crossOf(s)) / 2;
            offsets_.append(horizontal_ ? QPointF(position, crossOffset) : QPointF(crossOffset, position));
            position += mainOf(s) + options_.gap + between;
        }
        return horizontal_ ? QSizeF(mainSize, crossSize) : QSizeF(crossSize, mainSize);
    }

private:
    bool horizontal_;
    QList<NodePtr> children_;
    FlexOptions options_;
    QList<QPointF> offsets_;
};

// Adds nothing but the flex factor for the enclosing row or column. It has to be a direct child
// there: the wrappers here do not pass a child's flex on, so a box around it hides the factor.
class FlexChildNode final : public ProxyNode {
public:
    FlexChildNode(NodePtr child, int flex, bool expands) : ProxyNode(std::move(child)) { setFlex(flex, expands); }
};

// Forces a width, a height or both on its child, as far as the parent's constraints allow. The
// child is optional.
class SizedBoxNode final : public Node {
public:
    SizedBoxNode(std::optional<double> width, std::optional<double> height, NodePtr child)
        : width_(width), height_(height), child_(std::move(child))
    {
    }

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        if (child_)
            child_->paint(painter, topLeft);
    }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& c) override
    {
        // A requested size is clamped to the parent's range, so under a tight parent the parent's
        // size wins.
        const Constraints inner = c.tightenedTo(width_, height_);
        if (child_)
            return inner.constrain(child_->layout(context, inner));
        // Without a child, a side that was not requested takes the smallest length allowed.
        return inner.constrain(QSizeF(0, 0));
    }

private:
    std::optional<double> width_;
    std::optional<double> height_;
    NodePtr child_;
};

// A rectangle with optional fill, border, padding, fixed size and placement of its child. A
// requested width or height is the outer one, with padding and border inside it.
class BoxNode final : public Node {
public:
    BoxNode(BoxOptions options, NodePtr child) : options_(std::move(options)), child_(std::move(child)) {}

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        const QRectF rect(topLeft, size());
        // The order of painting is fill, child, border: the child covers the fill, and the border
        // stays visible over both.
        if (options_.fill) {
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(*options_.fill);
            painter.drawPath(outline(rect, options_.radius));
            painter.restore();
        }
        if (child_) {
            painter.save();
            // The clip follows the box's outer outline, not the padded area. It is set inside save
            // and restore, so it ends before the border is drawn.
            if (options_.clip)
                painter.setClipPath(outline(rect, options_.radius), Qt::IntersectClip);
            child_->paint(painter, topLeft + childOffset_);
            painter.restore();
        }
        if (options_.border && options_.border->width > 0) {
            // A stroke is centred on its path, so the path moves inwards by half the width to keep
            // the border inside the box. With width 2 and radius 6, the path is inset by 1 with
            // radius 5, and the outer edge of the stroke has radius 6 again.
            const double half = options_.border->width / 2;
            painter.save();
            painter.setPen(QPen(options_.border->color, options_.border->width));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(
                outline(rect.adjusted(half, half, -half, -half), std::max(0.0, options_.radius - half)));
            painter.restore();
        }
    }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& c) override
    {
        EdgeInsets inset = options_.padding;
        if (options_.border) {
            const double w = options_.border->width;
            // The border takes up room like padding: a padding of 8 and a border of 1 put the
            // child 9 from each edge.
            inset = {inset.left + w, inset.top + w, inset.right + w, inset.bottom + w};
        }
        const Constraints outer = c.tightenedTo(options_.width, options_.height);
        childOffset_ = QPointF(inset.left, inset.top);
        // An empty box fills each bounded side; on an unbounded one it is as large as its padding
        // and border.
        if (!child_) {
            return outer.constrain(QSizeF(outer.hasBoundedWidth() ? outer.maxWidth : inset.horizontal(),
                                          outer.hasBoundedHeight() ? outer.maxHeight : inset.vertical()));
        }
        const Constraints inner = outer.deflated(inset);
        // Without an alignment the child receives the box's minimum too, so a box of fixed size
        // stretches it. The box then closes around the child.
        if (!options_.alignment) {
            const QSizeF child = child_->layout(context, inner);
            return outer.constrain(QSizeF(child.width() + inset.horizontal(), child.height() + inset.vertical()));
        }
        // With an alignment the child may be smaller than the box, which takes all the room on
        // each bounded side; otherwise there would be nothing to align within.
        const QSizeF child = child_->layout(context, inner.loosened());
        const QSizeF size = outer.constrain(
            QSizeF(outer.hasBoundedWidth() ? outer.maxWidth : child.width() + inset.horizontal(),
                   outer.hasBoundedHeight() ? outer.maxHeight : child.height() + inset.vertical()));
        const QSizeF room(std::max(0.0, size.width() - inset.horizontal()), std::max(0.0, size.height() - inset.vertical()));
        // Added to the inset set above, so the child is aligned inside the padding and border.
        childOffset_ += options_.alignment->offsetFor(room, child);
        return size;
    }

private:
    BoxOptions options_;
    NodePtr child_;
    QPointF childOffset_;
};

// A raster picture. Layout picks the box it occupies, and paint then fits the picture into that
// box by the fit and alignment options.
class ImageNode final : public Node {
public:
    ImageNode(QImage image, ImageOptions options) : image_(std::move(image)), options_(options) {}

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        // Also keeps the divisions below away from a source size of zero.
        if (image_.isNull() || size().isEmpty())
            return;
        const QSizeF source = image_.size();
        QSizeF target = size();
        if (options_.fit != ImageFit::fill) {
            const double sx = size().width() / source.width();
            const double sy = size().height() / source.height();
            // Contain takes the smaller factor, so the whole picture shows; the remaining fit
            // takes the larger and covers the box. A 200 x 100 picture in a 100 x 100 box becomes
            // 100 x 50 or stays 200 x 100.
            const double scale = options_.fit == ImageFit::contain ? std::min(sx, sy) : std::max(sx, sy);
            target = source * scale;
        }
        const QRectF box(topLeft, size());
        // A picture larger than the box gets a negative offset, so the alignment decides which
        // part remains visible; the clip below cuts off the rest.
        const QRectF destination(topLeft + options_.alignment.offsetFor(size(), target), target);
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawImage(destination, image_);
        painter.restore();
    }

protected:
    QSizeF performLayout(const LayoutContext&, const Constraints& c) override
    {
        const Constraints inner = c.tightenedTo(options_.width, options_.height);
        // With both sides fixed the picture's own size has no say, and even a null picture keeps
        // its place.
        if (inner.minWidth == inner.maxWidth && inner.minHeight == inner.maxHeight)
            return inner.biggest();
        // Pixels are read as points here: a picture 300 pixels wide asks for 300 points.
        QSizeF intrinsic = image_.isNull() ? QSizeF(0, 0) : QSizeF(image_.size());
        if (intrinsic.isEmpty())
            return inner.constrain(QSizeF(0, 0));
        // The picture's own size, shrunk or grown into the constraints with its aspect ratio where they allow.
        const double aspect = intrinsic.width() / intrinsic.height();
        // Width is fitted first and height follows from the aspect ratio. A 400 x 200 picture
        // limited to 100 x 40 goes to 100 x 50, then to 40 high and 80 wide.
        double width = clampTo(intrinsic.width(), inner.minWidth, inner.maxWidth);
        double height = width / aspect;
        if (height > inner.maxHeight) {
            height = inner.maxHeight;
            width = height * aspect;
        }
        // A minimum height can push the width past its maximum again. The final constrain cuts it
        // back, giving up the aspect ratio of the box; the fit option then settles how the picture
        // sits in it.
        if (height < inner.minHeight) {
            height = inner.minHeight;
            width = height * aspect;
        }
        return inner.constrain(QSizeF(width, height));
    }

private:
    QImage image_;
    ImageOptions options_;
};

// Takes all the room on each bounded side and places its child, which is free to be smaller,
// within it. On an unbounded side it is as large as the child.
class AlignNode final : public Node {
public:
    AlignNode(Alignment alignment, NodePtr child) : alignment_(alignment), child_(std::move(child)) {}

    void paint(QPainter& painter, QPointF topLeft) const override { child_->paint(painter, topLeft + offset_); }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& c) override
    {
        const QSizeF child = child_->layout(context, c.loosened());
        const QSizeF size = c.constrain(QSizeF(c.hasBoundedWidth() ? c.maxWidth : child.width(),
                                               c.hasBoundedHeight() ? c.maxHeight : child.height()));
        offset_ = alignment_.offsetFor(size, child);
        return size;
    }

private:
    Alignment alignment_;
    NodePtr child_;
    QPointF offset_;
};

// A table whose rows are also its parts, so a caller can paint a range of rows by itself. Layout
// settles the column widths first, because cell heights depend on them.
class TableNode final : public Node {
public:
    TableNode(QList<TableRow> rows, TableOptions options) : rows_(std::move(rows)), options_(std::move(options)) {}

    void paint(QPainter& painter, QPointF topLeft) const override { paintParts(painter, topLeft, 0, partCount()); }
    int partCount() const override { return int(rows_.size()); }
    // Zero for an index outside the table and before layout.
    double partHeight(int part) const override { return heights_.value(part); }

    // Paints the rows from "from" up to but not including "to". The first of them starts at
    // topLeft whatever its index, so a later range can begin at the top of another area. The range
    // must lie within the rows and the table must be laid out.
    void paintParts(QPainter& painter, QPointF topLeft, int from, int to) const override
    {
        const EdgeInsets& pad = options_.cellPadding;
        double y = topLeft.y();
        for (int r = from; r < to; ++r) {
            const double height = heights_[r];
            if (rows_[r].fill) {
                painter.save();
                painter.setPen(Qt::NoPen);
                painter.setBrush(*rows_[r].fill);
                painter.drawRect(QRectF(topLeft.x(), y, size().width(), height));
                painter.restore();
            }
            double x = topLeft.x();
            for (qsizetype c = 0; c < rows_[r].cells.size(); ++c) {
                const double width = widths_.value(c);
                const NodePtr& cell = rows_[r].cells[c];
                if (cell) {
                    // Cells were laid out at exactly this inner width, so the alignment mainly
                    // moves a cell vertically in a row made taller by its neighbours.
                    const QSizeF room(std::max(0.0, width - pad.horizontal()), std::max(0.0, height - pad.vertical()));
                    cell->paint(painter, QPointF(x + pad.left, y + pad.top) + options_.cellAlignment.offsetFor(room, cell->size()));
                }
                x += width;
            }
            y += height;
            // Drawn between rows of the painted range, not after its last one. Rules take no
            // height of their own; they are centred on the row edge.
            if (options_.insideHorizontal && r + 1 < to)
                drawRule(painter, *options_.insideHorizontal, QPointF(topLeft.x(), y), QPointF(topLeft.x() + size().width(), y));
        }
        // Closes each painted range, not just the end of the table; an empty range gets no rule.
        if (options_.bottom && to > from)
            drawRule(painter, *options_.bottom, QPointF(topLeft.x(), y), QPointF(topLeft.x() + size().width(), y));
    }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& c) override
    {
        qsizetype columns = options_.columns.size();
        // The longest row sets the number of columns if it has more cells than there are column
        // descriptions; the extra columns use a default TableColumn.
        for (const TableRow& row : rows_)
            columns = std::max(columns, row.cells.size());
        auto column = [this](qsizetype i) { return i < options_.columns.size() ? options_.columns[i] : TableColumn{}; };
        const EdgeInsets& pad = options_.cellPadding;

        widths_ = QList<double>(columns, 0.0);
        double fixed = 0;
        double flex = 0;
        for (qsizetype i = 0; i < columns; ++i) {
            if (column(i).width) {
                widths_[i] = *column(i).width;
                fixed += widths_[i];
            } else {
                flex += column(i).flex;
            }
        }
        if (c.hasBoundedWidth()) {
            // Columns with a width keep it, and the others share the rest by flex: with 500 to
            // share, a fixed 100 and flex 1 and 3, they get 100 and 300. If the fixed widths
            // already exceed the room, the flexible columns get nothing.
            const double free = std::max(0.0, c.maxWidth - fixed);
            for (qsizetype i = 0; i < columns; ++i) {
                if (!column(i).width && flex > 0)
                    widths_[i] = free * column(i).flex / flex;
            }
        } else {
            // Without a width to share, a flexible column is as wide as its widest cell.
            for (const TableRow& row : rows_) {
                for (qsizetype i = 0; i < row.cells.size(); ++i) {
                    // A measuring pass only. The cells are laid out again below at the final
                    // width, and that second result is what gets painted.
                    if (!column(i).width && row.cells[i])
                        widths_[i] = std::max(widths_[i], row.cells[i]->layout(context, Constraints{}).width() + pad.horizontal());
                }
            }
        }

        heights_.clear();
        double total = 0;
        for (const TableRow& row : rows_) {
            // A row is at least as high as its padding, even if all its cells are null.
            double height = pad.vertical();
            for (qsizetype i = 0; i < row.cells.size(); ++i) {
                if (!row.cells[i])
                    continue;
                const double inner = std::max(0.0, widths_[i] - pad.horizontal());
                // Minimum and maximum width are equal, so the cell fills its column and wraps text
                // to it; the height is unlimited and the tallest cell sets the row's.
                const QSizeF cell = row.cells[i]->layout(context, Constraints{inner, inner, 0, kInfinity});
                height = std::max(height, cell.height() + pad.vertical());
            }
            heights_.append(height);
            total += height;
        }
        double width = 0;
        for (double w : widths_)
            width += w;
        return c.constrain(QSizeF(width, total));
    }

private:
    QList<TableRow> rows_;
    TableOptions options_;
    QList<double> widths_;
    QList<double> heights_;
};

// Places children side by side and starts a new run below when the next one no longer fits.
class WrapNode final : public Node {
public:
    WrapNode(QList<NodePtr> children, double spacing, double runSpacing)
        : children_(std::move(children)), spacing_(spacing), runSpacing_(runSpacing)
    {
    }

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        for (qsizetype i = 0; i < children_.size(); ++i)
            children_[i]->paint(painter, topLeft + offsets_[i]);
    }

protected:
    QSizeF performLayout(const LayoutContext& context, const Constraints& c) override
    {
        offsets_.clear();
        double x = 0;
        double y = 0;
        double runHeight = 0;
        double width = 0;
        for (const NodePtr& child : children_) {
            const QSizeF s = child->layout(context, Constraints{0, c.maxWidth, 0, kInfinity});
            // The first child of a run stays where it is even if it is too wide, since a new run
            // would give it no more room. With a width of 100, a spacing of 5 and children of 40,
            // the third would end at 130 and moves down.
            if (x > 0 && x + s.width() > c.maxWidth) {
                y += runHeight + runSpacing_;
                x = 0;
                runHeight = 0;
            }
            offsets_.append(QPointF(x, y));
            // Measured before the spacing is added, so no trailing space counts towards the width.
            width = std::max(width, x + s.width());
            x += s.width() + spacing_;
            runHeight = std::max(runHeight, s.height());
        }
        // The last run's height is added here, as y advances only when a new run begins.
        return c.constrain(QSizeF(width, y + runHeight));
    }

private:
    QList<NodePtr> children_;
    double spacing_;
    double runSpacing_;
    QList<QPointF> offsets_;
};

// A horizontal line across the width it is given. A height larger than the thickness leaves space
// around it: thickness 1 in a height of 9 has 4 above and 4 below.
class DividerNode final : public Node {
public:
    DividerNode(double thickness, QColor color, std::optional<double> height)
        : thickness_(thickness), color_(std::move(color)), height_(height)
    {
    }

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        const double y = topLeft.y() + size().height() / 2;
        drawRule(painter, Border{color_, thickness_}, QPointF(topLeft.x(), y), QPointF(topLeft.x() + size().width(), y));
    }

protected:
    QSizeF performLayout(const LayoutContext&, const Constraints& c) override
    {
        // With no width limit the divider takes the minimum width, which may be zero, and then no
        // line shows.
        return c.constrain(QSizeF(c.hasBoundedWidth() ? c.maxWidth : 0, height_.value_or(thickness_)));
    }

private:
    double thickness_;
    QColor color_;
    std::optional<double> height_;
};

// Leaves the drawing to a callback, which must not be empty: calling an empty std::function
// throws.
class CanvasNode final : public Node {
public:
    CanvasNode(std::optional<double> width, std::optional<double> height,
               std::function<void(QPainter&, const QRectF&)> paint)
        : width_(width), height_(height), paint_(std::move(paint))
    {
    }

    void paint(QPainter& painter, QPointF topLeft) const override
    {
        // Pen, brush, clip or transform changed by the callback end with it and do not reach the
        // nodes painted later.
        painter.save();
        // The rectangle is in the painter's own coordinates; the origin is not moved to the node's
        // corner.
        paint_(painter, QRectF(topLeft, size()));
        painter.restore();
    }

protected:
    QSizeF performLayout(const LayoutContext&, const Constraints& c) override
    {
        const Constraints inner = c.tightenedTo(width_, height_);
        // A side that is neither requested nor bounded has nothing to fill and falls to the
        // minimum.
        return inner.constrain(QSizeF(inner.hasBoundedWidth() ? inner.maxWidth : 0,
                                      inner.hasBoundedHeight() ? inner.maxHeight : 0));
    }

private:
    std::optional<double> width_;
    std::optional<double> height_;
    std::function<void(QPainter&, const QRectF&)> paint_;
};

} // namespace

QPointF Alignment::offsetFor(QSizeF outer, QSizeF child) const
{
    // Maps -1 to the left or top edge, 0 to the centre and 1 to the right or bottom: a child of 40
    // in 100 lands at 0, 30 or 60. A child larger than the space gets a negative offset unless it
    // is aligned to the start.
    return QPointF((outer.width() - child.width()) * (x + 1) / 2, (outer.height() - child.height()) * (y + 1) / 2);
}

Constraints Constraints::deflated(const EdgeInsets& insets) const
{
    // Neither limit drops below zero, and the maximum does not drop below the minimum: a range of
    // 0 to 100 less insets of 120 becomes 0 to 0. An infinite maximum stays infinite.
    const double minW = std::max(0.0, minWidth - insets.horizontal());
    const double minH = std::max(0.0, minHeight - insets.vertical());
    return {minW, std::max(minW, maxWidth - insets.horizontal()), minH, std::max(minH, maxHeight - insets.vertical())};
}

// Fixes a side by setting both limits to the same value, clamped to the present range: 300 asked
// of 0 to 200 gives 200. A side without a value keeps its range.
Constraints Constraints::tightenedTo(std::optional<double> width, std::optional<double> height) const
{
    Constraints result = *this;
    if (width)
        result.minWidth = result.maxWidth = clampTo(*width, minWidth, maxWidth);
    if (height)
        result.minHeight = result.maxHeight = clampTo(*height, minHeight, maxHeight);
    return result;
}

QSizeF Constraints::constrain(QSizeF size) const
{
    return QSizeF(clampTo(size.width(), minWidth, maxWidth), clampTo(size.height(), minHeight, maxHeight));
}

QSizeF Constraints::biggest() const
{
    // An unbounded side falls back to its minimum, so the answer does not become infinite.
    return QSizeF(hasBoundedWidth() ? maxWidth : minWidth, hasBoundedHeight() ? maxHeight : minHeight);
}

TextStyle TextStyle::withColor(QColor value) const
{
    TextStyle copy = *this;
    copy.color = std::move(value);
    return copy;
}

// Letter and line spacing are absolute and are not scaled with the new size.
TextStyle TextStyle::withSize(double value) const
{
    TextStyle copy = *this;
    copy.size = value;
    return copy;
}

// Remembers the latest size for paint and for parents that place the node afterwards. A node holds
// a single result, so one placed at two spots in a tree would be painted at both with the layout
// that ran last.
QSizeF Node::layout(const LayoutContext& context, const Constraints& constraints)
{
    size_ = performLayout(context, constraints);
    return size_;
}

// Layout and painting both depend on this font being bound to the same device as the QTextLayout,
// as the point size turns into device units through that device's resolution.
QFont qFontFor(const TextStyle& style, QPaintDevice* device)
{
    QFont font;
    font.setFamilies({style.font.family});
    font.setWeight(QFont::Weight(style.font.weight));
    font.setItalic(style.font.italic);
    font.setPointSizeF(style.size);
    // Hinting would fit glyphs to the pixel grid of one resolution; without it their shapes and
    // widths keep to the font's design.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Keeps Qt from taking missing glyphs out of other fonts, which would bring a foreign face
    // into the document.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setStrikeOut(style.strikeOut);
    if (style.letterSpacing != 0) {
        // Qt multiplies absolute spacing once more by the whole number of times the bound device's
        // resolution holds 96 dpi; hand it the device units divided by that factor.
        const int qtFactor = device ? device->logicalDpiY() / 96 : 1;
        const double deviceUnits = style.letterSpacing * deviceScale(device);
        // At 1200 dpi the factor is 12: a spacing of 0.5 points is 8.33 device units and is handed
        // over as 0.694. Below 96 dpi the whole-number factor is 0, so the value passes undivided.
        font.setLetterSpacing(QFont::AbsoluteSpacing, qtFactor > 1 ? deviceUnits / qtFactor : deviceUnits);
    }
    return device ? QFont(font, device) : font;
}

NodePtr text(const QString& value, const TextStyle& style, TextOptions options)
{
    // The one span has no style of its own and so takes the node's.
    return std::make_shared<TextNode>(QList<TextSpan>{TextSpan{value, std::nullopt}}, style, options);
}

NodePtr richText(QList<TextSpan> spans, const TextStyle& style, TextOptions options)
{
    return std::make_shared<TextNode>(std::move(spans), style, options);
}

NodePtr row(QList<NodePtr> children, FlexOptions options)
{
    return std::make_shared<FlexNode>(Qt::Horizontal, std::move(children), options);
}

NodePtr column(QList<NodePtr> children, FlexOptions options)
{
    return std::make_shared<FlexNode>(Qt::Vertical, std::move(children), options);
}

// The child has to fill its share of the row or column, whereas with flexible it may stay smaller.
NodePtr expanded(NodePtr child, int flex)
{
    return std::make_shared<FlexChildNode>(std::move(child), flex, true);
}

NodePtr flexible(NodePtr child, int flex)
{
    return std::make_shared<FlexChildNode>(std::move(child), flex, false);
}

// An empty box that must fill its share, pushing its neighbours apart. In a row or column without
// a length limit there is no share, and it takes no space.
NodePtr spacer(int flex)
{
    return expanded(sizedBox(std::nullopt, std::nullopt), flex);
}

NodePtr sizedBox(std::optional<double> width, std::optional<double> height, NodePtr child)
{
    return std::make_shared<SizedBoxNode>(width, height, std::move(child));
}

// A box with nothing but padding set, so the child is not clipped and nothing is drawn around it.
NodePtr padding(EdgeInsets insets, NodePtr child)
{
    return box(BoxOptions{.padding = insets}, std::move(child));
}

NodePtr box(BoxOptions options, NodePtr child)
{
    return std::make_shared<BoxNode>(std::move(options), std::move(child));
}

NodePtr align(Alignment alignment, NodePtr child)
{
    return std::make_shared<AlignNode>(alignment, std::move(child));
}

NodePtr image(QImage picture, ImageOptions options)
{
    return std::make_shared<ImageNode>(std::move(picture), options);
}

NodePtr table(QList<TableRow> rows, TableOptions options)
{
    return std::make_shared<TableNode>(std::move(rows), std::move(options));
}

NodePtr wrap(QList<NodePtr> children, double spacing, double runSpacing)
{
    return std::make_shared<WrapNode>(std::move(children), spacing, runSpacing);
}

// FlexNode does not hand on the parts of its children, so even a table among them cannot be
// painted row by row through this node. The column is as high as its content, and its children are
// stretched to the width where that is bounded.
NodePtr keepTogether(QList<NodePtr> children)
{
    return column(std::move(children), {.cross = CrossAxisAlignment::stretch, .size = MainAxisSize::min});
}

NodePtr divider(double thickness, QColor color, std::optional<double> height)
{
    return std::make_shared<DividerNode>(thickness, std::move(color), height);
}

// A side without a value fills the room the parent offers.
NodePtr canvas(std::optional<double> width, std::optional<double> height,
               std::function<void(QPainter&, const QRectF&)> paint)
{
    return std::make_shared<CanvasNode>(width, height, std::move(paint));
}

} // namespace pdf
