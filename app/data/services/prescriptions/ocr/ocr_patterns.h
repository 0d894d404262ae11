#pragma once

// Helpers the prescription text parser's extractors share. Patterns keep the ASCII meaning of \b, \d, \w
// and \s (no Unicode property option); no-break spaces are turned into plain spaces before any pattern
// runs, so \s still finds them.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace prescription_ocr {

// A pattern compiled at once, so that matching never compiles (the parser's patterns are built once and
// kept for the life of the program).
QRegularExpression compiledPattern(const QString& pattern, bool ignoreCase = false);
// Every pattern compiledPattern has built so far, in order; the benchmark runs them all as its baseline.
QList<QRegularExpression> compiledPatterns();

// White-space runs replaced by one space, trimmed.
QString collapseWhiteSpace(const QString& text);
// The text with every match of `pattern` removed (a "strip leading and trailing runs" pattern).
QString removeMatches(const QString& text, const QRegularExpression& pattern);
// The pieces between white-space runs, empty ones dropped.
QStringList whiteSpaceTokens(const QString& text);
// Contains an ASCII digit.
bool containsDigit(const QString& text);

// One token with recognition mistakes in its digits repaired ("1O115" → "10115"): only when at least two of
// its characters are real digits and at most two letters or digits of it are not.
QString repairDigitToken(const QString& token);
// Every single-space-separated token of `text` repaired and joined again with single spaces.
QString repairDigitTokens(const QString& text);

} // namespace prescription_ocr
