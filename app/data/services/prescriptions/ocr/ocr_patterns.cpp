/*
 * Builds the parser's patterns and offers small text helpers on top of them. Each pattern built is
 * also put in one list shared by the whole program, which a mutex guards for both adding and
 * reading.
 */
#include "app/data/services/prescriptions/ocr/ocr_patterns.h"

#include <algorithm>

#include <QMutex>

#include "app/utils/german_date_parsing.h"

using namespace Qt::StringLiterals;

namespace prescription_ocr {

namespace {

struct PatternList {
    QMutex mutex;
    QList<QRegularExpression> patterns;
};

PatternList& patternList()
{
    // Created on first use, so a pattern can be built during static initialisation elsewhere.
    static PatternList list;
    return list;
}

} // namespace

QRegularExpression compiledPattern(const QString& pattern, bool ignoreCase)
{
    QRegularExpression expression(pattern, ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                                      : QRegularExpression::NoPatternOption);
    expression.optimize();
    PatternList& list = patternList();
    const QMutexLocker lock(&list.mutex);
    // The list only grows, so callers keep the result in a static; building a pattern on each call
    // would add an entry each time.
    list.patterns.append(expression);
    return expression;
}

QList<QRegularExpression> compiledPatterns()
{
    PatternList& list = patternList();
    const QMutexLocker lock(&list.mutex);
    // A copy, so the caller can go through it after the lock is released.
    return list.patterns;
}

QString collapseWhiteSpace(const QString& text)
{
    static const QRegularExpression runs = compiledPattern(u"\\s+"_s);
    return QString(text).replace(runs, u" "_s).trimmed();
}

QString removeMatches(const QString& text, const QRegularExpression& pattern)
{
    return QString(text).remove(pattern);
}

QStringList whiteSpaceTokens(const QString& text)
{
    static const QRegularExpression runs = compiledPattern(u"\\s+"_s);
    return text.split(runs, Qt::SkipEmptyParts);
}

bool containsDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString repairDigitToken(const QString& token)
{
    qsizetype coreLength = 0;
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            ++coreLength;
    }
    if (coreLength == 0)
        return token;
    const int digits = countRealDigits(token);
    // "1O115" has 5 letters and digits, 4 of them real digits, and 4 >= 5 - 2, so it is repaired.
    // "Haus12" has 2 of 6 and stays a word.
    if (digits >= 2 && digits >= coreLength - 2)
        return normalizeOcrDigits(token);
    return token;
}

QString repairDigitTokens(const QString& text)
{
    // Empty pieces are kept here, so double spaces survive the joining.
    QStringList tokens = text.split(u' ');
    for (QString& token : tokens)
        token = repairDigitToken(token);
    return tokens.join(u' ');
}

} // namespace prescription_ocr
