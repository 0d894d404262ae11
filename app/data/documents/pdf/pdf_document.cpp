/*
 * Turns the collected page sections into one PDF: first decides where things lie, then paints
 * them. save() lays out the flow bodies, lets paginate() spread them over pages under a guessed
 * page count, and repeats that while header or footer heights change. paginate() reads the sizes
 * that this layout left in the nodes, so the bodies must be laid out before it runs. Its Page
 * records hold nodes and offsets but no drawing; the painting loop follows them and builds headers
 * and footers again with the final count.
 */
#include "app/data/documents/pdf/pdf_document.h"

#include <optional>
#include <utility>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTransform>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace pdf {

struct Document::Section {
    std::optional<MultiPage> multi;
    std::optional<SinglePage> single;

    const PageFormat& format() const { return multi ? multi->format : single->format; }
};

// One page of the first pass: what lies on it and where (body offsets from the top left of the body).
struct Document::Page {
    // A table of ten rows broken after the fourth gives two entries with the same node: parts [0,
    // 4) on one page and [4, 10) on the next.
    struct Placed {
        NodePtr node;
        QPointF at;
        // The parts [from, to) of a node split over pages; -1 for a whole node.
        int from = -1;
        int to = -1;
    };
    std::shared_ptr<Section> section;
    double headerHeight = 0;
    double footerHeight = 0;
    QList<Placed> placed;
};

namespace {

// The writer works in tenths of a point and the painter is scaled back to points: Qt sets a font in whole
// device pixels, so at 72 dpi a 10.5-point text would come out at 11 points.
constexpr int kResolution = 720;
// 720 / 72 = 10, so a 10.5-point text is set at 105 device pixels and needs no rounding.
constexpr double kScale = kResolution / 72.0;

double measured(const PageBuilder& builder, const PageContext& page, const LayoutContext& context, double width)
{
    if (!builder)
        return 0;
    const NodePtr node = builder(page);
    return node ? node->layout(context, Constraints{0, width, 0, kInfinity}).height() : 0;
}

double bodyX(const MultiPage& section, const NodePtr& child)
{
    // Needs the child's size from the layout in save(). With 500 points of room and a child 200
    // wide, end gives 300 and center 150; a stretched child already fills the width and stays at
    // 0.
    const double free = section.format.contentWidth() - child->size().width();
    switch (section.cross) {
    case CrossAxisAlignment::end:
        return free;
    case CrossAxisAlignment::center:
        return free / 2;
    default:
        return 0;
    }
}

QPageLayout pageLayoutFor(const PageFormat& format)
{
    // Margins are zero because the painting loop adds the format's margins to its origin itself;
    // setting them here too would shift the content twice.
    return QPageLayout(QPageSize(format.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

} // namespace

QSizeF PageFormat::a4()
{
    return QPageSize::size(QPageSize::A4, QPageSize::Point);
}

Document::Document(DocumentInfo info) : info_(std::move(info)) {}

Document::~Document() = default;

void Document::addPage(SinglePage page)
{
    auto section = std::make_shared<Section>();
    section->single = std::move(page);
    sections_.append(std::move(section));
}

void Document::addMultiPage(MultiPage multi)
{
    auto section = std::make_shared<Section>();
    section->multi = std::move(multi);
    sections_.append(std::move(section));
}

QList<Document::Page> Document::paginate(const LayoutContext& context, int pagesCountGuess) const
{
    QList<Page> pages;
    for (const std::shared_ptr<Section>& section : sections_) {
        if (!section->multi) {
            pages.append(Page{section, 0, 0, {}});
            continue;
        }
        const MultiPage& multi = *section->multi;
        const double width = multi.format.contentWidth();
        double available = 0;
        double y = 0;
        auto startPage = [&] {
            // The page about to be added, counted over the whole document. The maximum keeps the
            // count from falling below the page number: with a guess of 1 the third page is
            // measured as 3 of 3.
            const PageContext page{int(pages.size()) + 1, std::max(pagesCountGuess, int(pages.size()) + 1)};
            Page next{section, measured(multi.header, page, context, width), measured(multi.footer, page, context, width), {}};
            available = multi.format.contentHeight() - next.headerHeight - next.footerHeight;
            y = 0;
            pages.append(std::move(next));
        };
        // Opening a page before looking at the body gives a section without children one page too,
        // with its header and footer.
        startPage();
        for (const NodePtr& child : multi.body) {
            if (!child)
                continue;
            const int parts = child->partCount();
            if (parts <= 0) {
                const double height = child->size().height();
                // With 700 points available and y at 650, a child 100 high moves to the next page.
                // At y = 0 it stays even if it is too tall, since moving it would just leave an
                // empty page behind.
                if (y > 0 && y + height > available)
                    startPage();
                pages.last().placed.append(Page::Placed{child, QPointF(bodyX(multi, child), y)});
                y += height;
                continue;
            }
            for (int part = 0; part < parts; ++part) {
                const double height = child->partHeight(part);
                const bool fresh = y > 0 && y + height > available;
                if (fresh)
                    startPage();
                QList<Page::Placed>& placed = pages.last().placed;
                // Further parts on the same page extend the last entry, which is this child's
                // because part 0 or the page break appended it. Three parts of 300 on 700 points
                // become [0, 2) and, on the next page, [2, 3).
                if (part == 0 || fresh)
                    placed.append(Page::Placed{child, QPointF(bodyX(multi, child), y), part, part + 1});
                else
                    placed.last().to = part + 1;
                y += height;
            }
        }
    }
    return pages;
}

QByteArray Document::save()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setCreator(info_.creator);
    writer.setTitle(info_.title);
    // The painter opens the first page when it begins, so that page's size has to be set before.
    if (!sections_.isEmpty())
        writer.setPageLayout(pageLayoutFor(sections_.first()->format()));
    const LayoutContext context{&writer};

    // The body of a flow is laid out once; its pages only differ in where the children lie.
    for (const std::shared_ptr<Section>& section : sections_) {
        if (!section->multi)
            continue;
        const MultiPage& multi = *section->multi;
        const double width = multi.format.contentWidth();
        const bool stretch = multi.cross == CrossAxisAlignment::stretch;
        for (const NodePtr& child : multi.body) {
            if (child)
                child->layout(context, Constraints{stretch ? width : 0, width, 0, kInfinity});
        }
    }
    // Headers and footers were measured for a guessed page count; once the count is known they are
    // measured again, and the flow runs again only when one of them changed its height.
    QList<Page> pages = paginate(context, 1);
    // If the first run gave 12 pages, page 3 was measured as 3 of 3 and is now measured as 3 of
    // 12. The limit ends the loop even when heights keep changing with the count; the last
    // pagination is then painted.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int count = int(pages.size());
        bool same = true;
        for (qsizetype i = 0; i < pages.size() && same; ++i) {
            const Page& page = pages[i];
            if (!page.section->multi)
                continue;
            const MultiPage& multi = *page.section->multi;
            const PageContext real{int(i) + 1, count};
            const double width = multi.format.contentWidth();
            same = measured(multi.header, real, context, width) == page.headerHeight
                   && measured(multi.footer, real, context, width) == page.footerHeight;
        }
        if (same)
            break;
        pages = paginate(context, count);
    }

    QPainter painter;
    if (!painter.begin(&writer))
        throw StateError(u"The PDF writer could not be started."_s);
    const int count = std::max(1, int(pages.size()));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        const PageFormat& format = page.section->format();
        if (i > 0) {
            // The layout must be set before newPage() to apply to the page it opens; the first
            // page was already opened by begin().
            writer.setPageLayout(pageLayoutFor(format));
            writer.newPage();
        }
        // Replaces the transform instead of adding to it, so the factor stays 10 on later pages
        // and does not grow to 100.
        painter.setWorldTransform(QTransform::fromScale(kScale, kScale));
        const PageContext pageContext{int(i) + 1, count};
        const QPointF origin(format.margins.left, format.margins.top);
        if (page.section->single) {
            const NodePtr node = page.section->single->build ? page.section->single->build(pageContext) : nullptr;
            if (node) {
                node->layout(context, Constraints::tight(QSizeF(format.contentWidth(), format.contentHeight())));
                node->paint(painter, origin);
            }
            continue;
        }
        const MultiPage& multi = *page.section->multi;
        const Constraints band{0, format.contentWidth(), 0, kInfinity};
        if (multi.header) {
            if (const NodePtr header = multi.header(pageContext)) {
                header->layout(context, band);
                header->paint(painter, origin);
            }
        }
        if (multi.footer) {
            if (const NodePtr footer = multi.footer(pageContext)) {
                const double height = footer->layout(context, band).height();
                // The footer hangs from the bottom margin: with a page height of 800, a margin of
                // 40 and a footer 20 high, it starts at 740.
                footer->paint(painter, QPointF(origin.x(), format.size.height() - format.margins.bottom - height));
            }
        }
        const QPointF body = origin + QPointF(0, page.headerHeight);
        for (const Page::Placed& placed : page.placed) {
            if (placed.from < 0)
                placed.node->paint(painter, body + placed.at);
            else
                placed.node->paintParts(painter, body + placed.at, placed.from, placed.to);
        }
    }
    // Ending the painter makes the writer finish the file; the bytes are not complete before this.
    painter.end();
    buffer.close();
    return bytes;
}

} // namespace pdf
