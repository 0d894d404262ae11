#pragma once

// Two fixed lists of first names, male and female, to guess the gender of a typed first name and to
// complete one while it is typed. Each form view model makes its own instance; nothing is registered.
//
// The built-in lists are compiled in from names/ (made by scripts/make_first_name_lists.js from an npm
// package, licence beside them): the common German names first, then Turkish and Italian ones.

#include <optional>

#include <QSet>
#include <QString>
#include <QStringList>

class NameService {
public:
    // With the built-in lists.
    NameService();
    // With the given lists, in their order (earlier entries win completion).
    NameService(QStringList maleNames, QStringList femaleNames);

    // The first given name (before the first "-", then before the first blank, surrounding white space
    // removed) is in the list, ignoring case. Empty text: false. A name in both lists is both.
    bool isMale(const QString& firstName) const;
    bool isFemale(const QString& firstName) const;

    // The first listed name, as written in the list, that starts with the typed text (trimmed, ignoring
    // case) and is longer than it; none for fewer than two characters. Searches the male list when `male`,
    // else the female list when `female`, else the male list and then the female one.
    std::optional<QString> getAutocompleteSuggestion(const QString& typed, bool male, bool female) const;

    static const QStringList& builtInMaleNames();
    static const QStringList& builtInFemaleNames();

private:
    struct NameList {
        explicit NameList(QStringList list);
        QStringList names;
        QStringList lowerNames;
        QSet<QString> lowerSet;
    };

    static QString firstGivenName(const QString& firstName);
    static std::optional<QString> firstExtension(const NameList& list, const QString& prefix);

    NameList male_;
    NameList female_;
};
