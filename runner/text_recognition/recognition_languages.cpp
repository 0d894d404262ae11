/*
 * Turns a caller's language tags into the language string the engine loads, using one fixed table.
 * The steps build on each other: requested() reads the tags, supportedTags() names the installed
 * data by tag, resolve() filters the first by the second, and engineLanguages() maps what is left
 * to engine codes.
 */
#include "runner/text_recognition/recognition_languages.h"

#include <QSet>

namespace recognition_languages {

namespace {

struct Language {
    const char* engine;
    const char* primary;
    const char* tag;
};

// The engine's language data by the tag it stands for.
constexpr Language kLanguages[] = {
    {"deu", "de", "de-DE"}, {"eng", "en", "en-US"}, {"fra", "fr", "fr-FR"}, {"ita", "it", "it-IT"},
    {"spa", "es", "es-ES"}, {"nld", "nl", "nl-NL"}, {"pol", "pl", "pl-PL"}, {"tur", "tr", "tr-TR"},
};

QString primarySubtag(const QString& tag)
{
    // Empty parts are skipped, so "-DE-at" gives "de"; a tag of hyphens alone gives an empty
    // string, which matches no table entry.
    const QStringList parts = tag.toLower().split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

} // namespace

QStringList requested(const EncodableValue& arguments)
{
    const QStringList fallback{QStringLiteral("de-DE")};
    const auto* map = arguments.getIf<EncodableMap>();
    const EncodableValue* value = map ? map->find(QStringLiteral("languages")) : nullptr;
    const auto* list = value ? value->getIf<EncodableList>() : nullptr;
    if (!list)
        return fallback;
    QStringList languages;
    for (const EncodableValue& entry : *list) {
        const auto* text = entry.getIf<QString>();
        // One entry that is not a string discards the whole list, including tags already read.
        if (!text)
            return fallback;
        languages.append(*text);
    }
    return languages;
}

QStringList supportedTags(const QStringList& installed)
{
    QStringList tags;
    for (const Language& language : kLanguages) {
        if (installed.contains(QLatin1String(language.engine)))
            tags.append(QLatin1String(language.tag));
    }
    return tags;
}

QStringList resolve(const QStringList& requested, const QStringList& supported)
{
    if (supported.isEmpty())
        return requested;
    QSet<QString> set;
    for (const QString& tag : supported)
        set.insert(tag.toLower());
    QStringList kept;
    for (const QString& tag : requested) {
        // With "de-DE" and "en-US" supported, "de-AT" matches neither whole nor as "de", so
        // ["de-AT", "en-US"] becomes ["en-US"], while ["de-AT"] alone comes back unchanged.
        if (set.contains(tag.toLower()) || set.contains(primarySubtag(tag)))
            kept.append(tag);
    }
    return kept.isEmpty() ? requested : kept;
}

QString engineLanguages(const QStringList& resolved, const QStringList& installed)
{
    QStringList engine;
    for (const QString& tag : resolved) {
        const QString primary = primarySubtag(tag);
        for (const Language& language : kLanguages) {
            const QString code = QLatin1String(language.engine);
            // The order of the request is kept: ["en-US", "de-DE", "de-AT"] gives "eng+deu" when
            // both are installed.
            if (primary == QLatin1String(language.primary) && installed.contains(code) && !engine.contains(code))
                engine.append(code);
        }
    }
    return engine.isEmpty() ? QStringLiteral("deu") : engine.join(QLatin1Char('+'));
}

} // namespace recognition_languages
