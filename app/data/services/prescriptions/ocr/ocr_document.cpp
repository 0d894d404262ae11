/*
 * Answers label and position questions about the recognised lines of a page. The constructor
 * prepares the normalised texts once, and the searches then only read them, so an index means the
 * same line in the boxes and in the normalised lines. The label search combines three sources, the
 * rest of the line, the line below and the line to the right, and passes what it finds through one
 * cleaning step. The indices given to the searches aren't checked and must lie within the
 * document.
 */
#include "app/data/services/prescriptions/ocr/ocr_document.h"

#include <algorithm>
#include <cmath>

#include "app/data/billing/treatment_utils.h"
#include "app/data/services/prescriptions/ocr/ocr_patterns.h"

using namespace Qt::StringLiterals;

namespace prescription_ocr {

double horizontalOverlap(const OcrLine& a, const OcrLine& b)
{
    return std::min(rightOf(a), rightOf(b)) - std::max(a.left, b.left);
}

OcrDocument::OcrDocument(QList<OcrLine> lines) : lines_(std::move(lines))
{
    QStringList texts;
    texts.reserve(lines_.size());
    normalizedLines_.reserve(lines_.size());
    for (const OcrLine& line : lines_) {
        texts.append(line.text);
        // One entry is added per line, blank or not, because other methods use the same index for
        // both lists.
        normalizedLines_.append(normalizeForMatch(line.text));
    }
    text_ = texts.join(u'\n');
    normalizedText_ = normalizeForMatch(text_);
}

// One label can give up to three values, and a value may turn up under several labels; duplicates
// stay in. Callers test the values in this order and take the first that fits.
QStringList OcrDocument::valuesForLabel(const QRegularExpression& label) const
{
    QStringList values;
    for (int i = 0; i < lines_.size(); ++i) {
        const QRegularExpressionMatch match = label.match(lines_[i].text);
        if (!match.hasMatch())
            continue;
        if (const auto inline_ = cleanValue(lines_[i].text.mid(match.capturedEnd())))
            values.append(*inline_);
        if (const auto below = valueBelow(i))
            values.append(*below);
        if (const auto right = valueRightOf(i))
            values.append(*right);
    }
    return values;
}

std::optional<QString> OcrDocument::valueRightOf(int index) const
{
    const OcrLine& label = lines_[index];
    const double labelRight = rightOf(label);
    for (int j = 0; j < lines_.size(); ++j) {
        if (j == index)
            continue;
        const OcrLine& line = lines_[j];
        // For a label at left 0.1, width 0.2 and height 0.02, the other line's centre must be less
        // than 0.012 away and its left edge between 0.29 and just under 0.5.
        if (std::abs(centerYOf(line) - centerYOf(label)) < 0.6 * label.height && line.left >= labelRight - 0.01 &&
            line.left - labelRight < 0.2)
            return cleanValue(line.text);
    }
    return std::nullopt;
}

std::optional<QString> OcrDocument::valueBelow(int index) const
{
    const OcrLine& label = lines_[index];
    // A label with top 0.30 and height 0.02 ends at 0.32, so lines whose top lies between 0.316
    // and 0.36 are considered.
    const double from = bottomOf(label) - 0.2 * label.height;
    const double to = bottomOf(label) + 2.0 * label.height;
    int best = -1;
    double bestOverlap = 0;
    for (int j = 0; j < lines_.size(); ++j) {
        if (j == index)
            continue;
        const OcrLine& line = lines_[j];
        if (line.top < from || line.top > to)
            continue;
        const double overlap = horizontalOverlap(label, line);
        // Starting from 0 with a strict comparison leaves out lines that only touch the label's
        // width or stand beside it.
        if (overlap > bestOverlap) {
            best = j;
            bestOverlap = overlap;
        }
    }
    if (best < 0)
        return std::nullopt;
    // When the chosen line cleans to nothing, the next best one isn't tried.
    return cleanValue(lines_[best].text);
}

bool OcrDocument::markerLeftOf(int index) const
{
    static const QRegularExpression tick = compiledPattern(u"^[xX☒✗✓]$"_s);
    const OcrLine& label = lines_[index];
    for (int j = 0; j < lines_.size(); ++j) {
        if (j == index)
            continue;
        const OcrLine& line = lines_[j];
        if (std::abs(centerYOf(line) - centerYOf(label)) < label.height && rightOf(line) <= label.left + 0.01 &&
            tick.match(line.text.trimmed()).hasMatch())
            return true;
    }
    return false;
}

QList<int> OcrDocument::indicesInColumn(int index, Direction direction, double maxDistance) const
{
    const OcrLine& origin = lines_[index];
    QList<int> indices;
    for (int j = 0; j < lines_.size(); ++j) {
        if (j == index)
            continue;
        const OcrLine& line = lines_[j];
        // Positive in the direction searched, so one range check serves both directions and drops
        // lines on the other side.
        const double distance = direction == Direction::below ? line.top - origin.top : origin.top - line.top;
        if (distance > 0.4 * origin.height && distance <= maxDistance && isSameColumn(origin, line))
            indices.append(j);
    }
    std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
        return direction == Direction::below ? lines_[a].top < lines_[b].top : lines_[a].top > lines_[b].top;
    });
    return indices;
}

QList<int> OcrDocument::indicesAbove(int index) const
{
    return indicesInColumn(index, Direction::above, 0.12);
}

QString OcrDocument::labelContextFor(int index, qsizetype position) const
{
    const OcrLine& origin = lines_[index];
    // The position counts in the recognised text, so the text is cut first; normalising may change
    // its length.
    QString context = normalizeForMatch(origin.text.left(position));
    for (int j = 0; j < lines_.size(); ++j) {
        if (j == index)
            continue;
        const OcrLine& line = lines_[j];
        const bool leftOnRow = std::abs(centerYOf(line) - centerYOf(origin)) < 0.6 * origin.height &&
                               rightOf(line) <= origin.left + 0.02;
        // Positive when there is space between the lines, negative when the boxes overlap. With a
        // line height of 0.02 it may run from -0.004 to 0.03.
        const double gap = origin.top - bottomOf(line);
        const bool directlyAbove =
            gap >= -0.2 * line.height && gap <= 1.5 * line.height && horizontalOverlap(origin, line) > 0;
        if (leftOnRow || directlyAbove)
            context += u' ' + normalizedLines_[j];
    }
    return context;
}

bool OcrDocument::isSameColumn(const OcrLine& a, const OcrLine& b)
{
    if (std::abs(a.left - b.left) <= 0.08)
        return true;
    const double overlap = horizontalOverlap(a, b);
    // The first test matters for boxes without width, where an overlap of 0 would otherwise pass
    // as half of 0.
    return overlap > 0 && overlap >= 0.5 * std::min(a.width, b.width);
}

std::optional<QString> OcrDocument::cleanValue(const QString& value)
{
    static const QRegularExpression leading = compiledPattern(u"^[\\s:.\\-|]+"_s);
    const QString cleaned = QString(value).remove(leading).trimmed();
    if (cleaned.size() < 2)
        return std::nullopt;
    return cleaned;
}

} // namespace prescription_ocr
