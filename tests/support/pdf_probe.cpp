/*
 * Inspects a finished PDF for tests through two independent readers and its raw bytes. Poppler
 * gives page sizes, words with their boxes, and fonts, from a document loaded once in the
 * constructor. Qt PDF gives text and rendered pages, from a document opened anew for each call.
 * The counts of font programs and Unicode maps are plain searches in the bytes. Unreadable input
 * or a page that does not exist yields empty results.
 */
#include "tests/support/pdf_probe.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QStringList>

#include <poppler-document.h>
#include <poppler-font.h>
#include <poppler-page.h>

namespace lumrik::test {

namespace {

QString fromUstring(const poppler::ustring& text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

struct PdfProbe::Poppler {
    std::unique_ptr<poppler::document> document;
};

PdfProbe::PdfProbe(QByteArray pdf) : pdf_(std::move(pdf)), poppler_(std::make_unique<Poppler>())
{
    // Poppler reads from these bytes without copying them, so it gets the member, which has to
    // stay unchanged while the document is in use.
    poppler_->document.reset(poppler::document::load_from_raw_data(pdf_.constData(), int(pdf_.size())));
}

// Defaulted here because destroying the unique_ptr needs the complete Poppler type.
PdfProbe::~PdfProbe() = default;

bool PdfProbe::isValid() const
{
    return poppler_->document && !poppler_->document->is_locked();
}

int PdfProbe::pageCount() const
{
    // Zero for an unusable document, so the range checks in pageSize() and words() cover that case
    // too.
    return isValid() ? poppler_->document->pages() : 0;
}

QSizeF PdfProbe::pageSize(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const std::unique_ptr<poppler::page> p(poppler_->document->create_page(page));
    const poppler::rectf rect = p->page_rect(poppler::media_box);
    return QSizeF(rect.width(), rect.height());
}

QList<PdfWord> PdfProbe::words(int page) const
{
    QList<PdfWord> result;
    if (page < 0 || page >= pageCount())
        return result;
    const std::unique_ptr<poppler::page> p(poppler_->document->create_page(page));
    for (const poppler::text_box& box : p->text_list(poppler::page::text_list_include_font)) {
        const poppler::rectf r = box.bbox();
        result.append(PdfWord{fromUstring(box.text()), QRectF(r.x(), r.y(), r.width(), r.height()),
                              QString::fromStdString(box.get_font_name()), box.get_font_size()});
    }
    return result;
}

QString PdfProbe::text(int page) const
{
    QStringList parts;
    for (const PdfWord& word : words(page))
        parts << word.text;
    return parts.join(u' ');
}

std::optional<PdfWord> PdfProbe::find(int page, const QString& phrase) const
{
    const QStringList wanted = phrase.split(u' ', Qt::SkipEmptyParts);
    const QList<PdfWord> all = words(page);
    // Slides over the word list and compares whole words: in "x a b" the phrase "a b" matches at
    // start 1. The result carries the phrase, the united box of its words, and the font of the
    // first one. An empty phrase finds nothing.
    for (qsizetype start = 0; !wanted.isEmpty() && start + wanted.size() <= all.size(); ++start) {
        bool match = true;
        for (qsizetype i = 0; i < wanted.size() && match; ++i)
            match = all[start + i].text == wanted[i];
        if (!match)
            continue;
        PdfWord found = all[start];
        found.text = phrase;
        for (qsizetype i = 1; i < wanted.size(); ++i)
            found.box = found.box.united(all[start + i].box);
        return found;
    }
    return std::nullopt;
}

QList<PdfFontEntry> PdfProbe::fonts() const
{
    QList<PdfFontEntry> result;
    if (!isValid())
        return result;
    for (const poppler::font_info& font : poppler_->document->fonts())
        result.append(PdfFontEntry{QString::fromStdString(font.name()), font.is_embedded(), font.is_subset()});
    return result;
}

int PdfProbe::embeddedFontPrograms() const
{
    // The space in the last pattern keeps it from counting the other two again. Only names that
    // stand uncompressed in the file are found.
    return int(pdf_.count("/FontFile2") + pdf_.count("/FontFile3") + pdf_.count("/FontFile "));
}

int PdfProbe::unicodeMaps() const
{
    return int(pdf_.count("/ToUnicode"));
}

namespace {

// Qt PDF's document of the bytes, when it has the page.
struct QtDocument {
    // The order of the members matters: the buffer points at the data and the document reads from
    // the buffer, so they are destroyed in reverse.
    QByteArray data;
    QBuffer buffer{&data};
    QPdfDocument document;

    QtDocument(const QByteArray& pdf, int page) : data(pdf)
    {
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        // Closing brings the page count to 0, so hasPages() also reports a missing page.
        if (document.status() != QPdfDocument::Status::Ready || page < 0 || page >= document.pageCount())
            document.close();
    }
    bool hasPages() const { return document.pageCount() > 0; }
};

} // namespace

QString PdfProbe::qtText(int page) const
{
    QtDocument qt(pdf_, page);
    return qt.hasPages() ? qt.document.getAllText(page).text() : QString();
}

QImage PdfProbe::render(int page, double dotsPerInch) const
{
    QtDocument qt(pdf_, page);
    if (!qt.hasPages())
        return {};
    QPdfDocument& document = qt.document;
    // Page sizes are in points of 1/72 inch: 595 points at 144 dpi become 1190 pixels.
    const QImage drawn = document.render(page, (document.pagePointSize(page) * dotsPerInch / 72.0).toSize());
    // Qt PDF leaves unpainted areas transparent, so the page is laid on white to compare like
    // paper.
    QImage paper(drawn.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, drawn);
    painter.end();
    return paper;
}

} // namespace lumrik::test
