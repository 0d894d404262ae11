#pragma once

// Pages of the document kit and the document that writes them as PDF. A multi-page section flows its body
// over as many pages as it needs, moving a child that does not fit to the next page whole (a table
// splits between its rows; its first row is not repeated); every page gets the section's header and footer,
// inside the margins, and the body the room between them. Everything is laid out first, then painted, so
// header and footer builders know the page number and the page count. A single page is built once,
// filling the room inside its margins.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include "app/data/documents/pdf/pdf_kit.h"

namespace pdf {

// Page numbers count the document's pages from 1.
struct PageContext {
    int pageNumber = 1;
    int pagesCount = 1;
};

using PageBuilder = std::function<NodePtr(const PageContext&)>;

struct PageFormat {
    // In points; A4 portrait (595.28 × 841.89) unless set.
    QSizeF size = a4();
    EdgeInsets margins;

    static QSizeF a4();
    double contentWidth() const { return size.width() - margins.horizontal(); }
    double contentHeight() const { return size.height() - margins.vertical(); }
};

struct MultiPage {
    PageFormat format;
    PageBuilder header;
    PageBuilder footer;
    QList<NodePtr> body;
    // How the body's children take the width: at their own width from the left (start) or all of it
    // (stretch).
    CrossAxisAlignment cross = CrossAxisAlignment::start;
};

struct SinglePage {
    PageFormat format;
    PageBuilder build;
};

struct DocumentInfo {
    QString title;
    QString creator = QStringLiteral("Lumrik Praxis");
};

class Document {
public:
    explicit Document(DocumentInfo info = {});
    ~Document();

    void addPage(SinglePage page);
    void addMultiPage(MultiPage section);

    // Lays out and paints every page; the PDF. Throws StateError when the writer cannot be started. Call
    // once: the nodes keep the layout of this run.
    QByteArray save();

private:
    struct Section;
    struct Page;

    QList<Page> paginate(const LayoutContext& context, int pagesCountGuess) const;

    DocumentInfo info_;
    QList<std::shared_ptr<Section>> sections_;
};

} // namespace pdf
