#include "app/data/billing/treatment_utils.h"

#include <QStringView>

using namespace Qt::StringLiterals;

namespace {

// The accented letters folded to their base letter; umlauts and ß are spelled out before.
char16_t baseLetterOf(char32_t codePoint)
{
    switch (codePoint) {
    case U'à': case U'á': case U'â': case U'ã': case U'å':
        return u'a';
    case U'è': case U'é': case U'ê': case U'ë':
        return u'e';
    case U'ì': case U'í': case U'î': case U'ï':
        return u'i';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ø':
        return u'o';
    case U'ù': case U'ú': case U'û':
        return u'u';
    case U'ç':
        return u'c';
    case U'ñ':
        return u'n';
    case U'ý':
        return u'y';
    default:
        return 0;
    }
}

} // namespace

QString normalizeForMatch(const QString& text)
{
    QString lower = text.toLower();
    lower.replace(u'ä', u"ae"_s).replace(u'ö', u"oe"_s).replace(u'ü', u"ue"_s).replace(u'ß', u"ss"_s);
    // Every letter of the table lies in the Basic Multilingual Plane, so surrogate halves pass unchanged.
    for (QChar& c : lower) {
        if (const char16_t base = baseLetterOf(c.unicode()))
            c = QChar(base);
    }
    return lower;
}

QString compactTreatmentKey(const QString& text)
{
    const QString normalized = normalizeForMatch(text);
    QString key;
    key.reserve(normalized.size());
    for (const QChar c : normalized) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            key.append(c);
    }
    return key;
}
