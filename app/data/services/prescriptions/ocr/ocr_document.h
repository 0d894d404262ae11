#pragma once

// The recognised lines of one prescription page as the parser's extractors read them: the texts (as
// recognised and normalised for matching) and the label and geometry searches they share. Boxes are
// fractions of the page from its top left corner; a line is referred to by its index. Positions in texts are
// UTF-16 indices.

#include <optional>

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "app/data/services/devices/ocr_line.h"

namespace prescription_ocr {

inline double rightOf(const OcrLine& line) { return line.left + line.width; }
inline double bottomOf(const OcrLine& line) { return line.top + line.height; }
inline double centerYOf(const OcrLine& line) { return line.top + line.height / 2; }
// The smaller right edge minus the larger left edge; positive when the lines share some width.
double horizontalOverlap(const OcrLine& a, const OcrLine& b);

class OcrDocument {
public:
    enum class Direction { below, above };

    // `lines` are kept as given; the parser drops blank ones before.
    explicit OcrDocument(QList<OcrLine> lines);

    const QList<OcrLine>& lines() const { return lines_; }
    qsizetype size() const { return lines_.size(); }
    // normalizeForMatch of each line's text.
    const QStringList& normalizedLines() const { return normalizedLines_; }
    // The line texts joined with "\n", as recognised.
    const QString& text() const { return text_; }
    const QString& normalizedText() const { return normalizedText_; }

    // For every line whose text matches `label` (its first match), in line order: the cleaned rest of the
    // line after the match, the value below the line and the value right of it, each when there is one.
    QStringList valuesForLabel(const QRegularExpression& label) const;
    // The first line on the label's row that starts at its right edge (0.01 of overlap allowed) and less
    // than 0.2 further right, cleaned; none when that line cleans to nothing.
    std::optional<QString> valueRightOf(int index) const;
    // The line starting from just inside the label's bottom to two label heights below it that overlaps the
    // label most (the earlier on a tie), cleaned.
    std::optional<QString> valueBelow(int index) const;
    // A lone tick mark ("x", "☒" …) stands just left of the line, on its row.
    bool markerLeftOf(int index) const;
    // Lines of the same column more than 0.4 line heights and at most `maxDistance` above or below (by their
    // tops), nearest first.
    QList<int> indicesInColumn(int index, Direction direction, double maxDistance) const;
    // indicesInColumn upwards within 0.12.
    QList<int> indicesAbove(int index) const;
    // What labels `position` of a line: its normalised text before the position, then, each after a space,
    // the normalised texts of the lines on its row to the left and of the lines just above it.
    QString labelContextFor(int index, qsizetype position) const;

    // Left edges at most 0.08 apart, or sharing at least half the narrower width.
    static bool isSameColumn(const OcrLine& a, const OcrLine& b);
    // Leading blanks, colons, dots, dashes and bars removed, trimmed; none when shorter than 2 characters.
    static std::optional<QString> cleanValue(const QString& value);

private:
    QList<OcrLine> lines_;
    QStringList normalizedLines_;
    QString text_;
    QString normalizedText_;
};

} // namespace prescription_ocr
