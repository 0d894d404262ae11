#pragma once

// Reads a PDF back for the document tests: poppler (in process) for pages, page sizes, words with their
// boxes, fonts and sizes, and the fonts the file embeds; Qt PDF as the second text reader and to render
// pages into pixels. Coordinates are points from the top left of the page.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace lumrik::test {

struct PdfWord {
    QString text;
    QRectF box;
    QString fontName;
    double fontSize = 0;
};

struct PdfFontEntry {
    QString name;
    bool embedded = false;
    bool subset = false;
};

class PdfProbe {
public:
    explicit PdfProbe(QByteArray pdf);
    ~PdfProbe();

    bool isValid() const;
    int pageCount() const;
    QSizeF pageSize(int page) const;
    // The words of a page in reading order (page from 0).
    QList<PdfWord> words(int page) const;
    // The words joined with single spaces.
    QString text(int page) const;
    // Consecutive words that read `phrase` (split at blanks): their union box, with the first word's font.
    std::optional<PdfWord> find(int page, const QString& phrase) const;
    // Every font the file uses.
    QList<PdfFontEntry> fonts() const;
    // How many font programs the file embeds, and how many text-to-Unicode maps it carries.
    int embeddedFontPrograms() const;
    int unicodeMaps() const;

    // Qt PDF's reading of a page's text.
    QString qtText(int page) const;
    // A page as Qt PDF draws it at `dotsPerInch`, on white.
    QImage render(int page, double dotsPerInch) const;

private:
    struct Poppler;
    QByteArray pdf_;
    std::unique_ptr<Poppler> poppler_;
};

} // namespace lumrik::test
