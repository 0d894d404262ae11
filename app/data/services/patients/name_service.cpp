/*
 * Guesses a gender from a first name and completes a name while it is typed, both against two name
 * lists. Each service instance turns its lists into NameLists, which hold a lower-cased copy and a
 * set. Gender checks look up the first given name in the set; completion walks the lower-cased
 * copy in order.
 */
#include "app/data/services/patients/name_service.h"

#include <QFile>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// One name per line; the files are part of the program, so a missing one is a build fault.
QStringList readNameResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(u"Die Vornamenliste %1 fehlt im Programm."_s.arg(path));
    // Only line feeds split and nothing is trimmed, so a carriage return or blank after a name
    // would stay part of it and make the set lookup miss.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

NameService::NameList::NameList(QStringList list) : names(std::move(list))
{
    // lowerNames[i] must stay the lower-case form of names[i]: firstExtension searches one and
    // answers from the other at the same index.
    lowerNames.reserve(names.size());
    for (const QString& name : names)
        lowerNames << name.toLower();
    lowerSet = QSet<QString>(lowerNames.cbegin(), lowerNames.cend());
}

NameService::NameService() : NameService(builtInMaleNames(), builtInFemaleNames()) {}

NameService::NameService(QStringList maleNames, QStringList femaleNames)
    : male_(std::move(maleNames)), female_(std::move(femaleNames))
{
}

const QStringList& NameService::builtInMaleNames()
{
    // If reading throws, the static stays unset and the next call tries again.
    static const QStringList names = readNameResource(u":/names/male_first_names.txt"_s);
    return names;
}

const QStringList& NameService::builtInFemaleNames()
{
    static const QStringList names = readNameResource(u":/names/female_first_names.txt"_s);
    return names;
}

QString NameService::firstGivenName(const QString& firstName)
{
    const QString trimmed = firstName.trimmed();
    const QString beforeHyphen = trimmed.section(u'-', 0, 0);
    // "Hans Peter-Karl" is cut to "Hans Peter" at the hyphen and to "hans" at the blank.
    return beforeHyphen.section(u' ', 0, 0).toLower();
}

bool NameService::isMale(const QString& firstName) const
{
    return !firstName.isEmpty() && male_.lowerSet.contains(firstGivenName(firstName));
}

bool NameService::isFemale(const QString& firstName) const
{
    return !firstName.isEmpty() && female_.lowerSet.contains(firstGivenName(firstName));
}

std::optional<QString> NameService::firstExtension(const NameList& list, const QString& prefix)
{
    for (qsizetype i = 0; i < list.lowerNames.size(); ++i) {
        const QString& lower = list.lowerNames[i];
        // Strictly longer, so a fully typed name does not suggest itself: "anna" skips "Anna" but
        // can find "Annalena".
        if (lower.size() > prefix.size() && lower.startsWith(prefix))
            return list.names[i];
    }
    return std::nullopt;
}

std::optional<QString> NameService::getAutocompleteSuggestion(const QString& typed, bool male, bool female) const
{
    const QString prefix = typed.trimmed().toLower();
    if (prefix.size() < 2)
        return std::nullopt;
    if (male)
        return firstExtension(male_, prefix);
    if (female)
        return firstExtension(female_, prefix);
    if (std::optional<QString> found = firstExtension(male_, prefix))
        return found;
    return firstExtension(female_, prefix);
}
