/*
 * Measures two ratios of a text and weighs them together with the parser's findings into one whole
 * number. The three public functions don't call each other, so the ratios have to be put into the
 * inputs before scoring.
 */
#include "app/data/services/prescriptions/ocr/plausibility_score.h"

#include <algorithm>
#include <cmath>

#include "app/data/services/prescriptions/ocr/ocr_patterns.h"

namespace prescription_ocr {

namespace {

bool isScoredLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'Ä' || u == u'Ö' || u == u'Ü' ||
           u == u'ä' || u == u'ö' || u == u'ü' || u == u'ß';
}

// The blanks of the patterns' \s.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

} // namespace

// Four keywords (8), a letter ratio of 0.84 (8), a single-character ratio of 0.1 (minus 2), a form
// type and a patient (6) make 20.
int plausibilityScore(const PlausibilityInputs& inputs)
{
    const long long score = 2 * inputs.keywordCount + std::llround(inputs.letterRatio * 10) -
                            std::llround(inputs.singleCharacterRatio * 20) + (inputs.hasFormType ? 3 : 0) +
                            (inputs.hasTreatments ? 3 : 0) + (inputs.hasPatient ? 3 : 0);
    // Text of nothing but single letters, with no findings, would come to 10 - 20 = -10 and gives
    // 0.
    return int(std::max(0LL, score));
}

double letterRatio(const QString& text)
{
    qsizetype length = 0;
    qsizetype letters = 0;
    for (const QChar c : text) {
        if (isBlank(c))
            continue;
        ++length;
        if (isScoredLetter(c))
            ++letters;
    }
    // The check avoids dividing zero by zero.
    return length == 0 ? 0.0 : double(letters) / double(length);
}

double singleCharacterRatio(const QString& text)
{
    const QStringList pieces = whiteSpaceTokens(text);
    if (pieces.isEmpty())
        return 0.0;
    const auto singles =
        std::count_if(pieces.begin(), pieces.end(), [](const QString& piece) { return piece.size() == 1; });
    return double(singles) / double(pieces.size());
}

} // namespace prescription_ocr
