// First-name gender guess and completion, on small injected lists and on the compiled-in ones.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/services/patients/name_service.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// The first list is the male one, the second the female one. The entries share prefixes on
// purpose, and their order matters, because a completion is the first longer name in the list that
// fits.
NameService smallLists()
{
    return NameService({u"Jan"_s, u"Jannik"_s, u"Jürgen"_s}, {u"Jana"_s, u"Janina"_s});
}

} // namespace

TEST(NameService, CompletesFromTheListTheFlagsChoose)
{
    const NameService names = smallLists();
    struct Case {
        const char* name;
        QString typed;
        bool male;
        bool female;
        std::optional<QString> want;
    };
    // Typing "jan" with no flag skips Jan, which is not longer than the text, and gives Jannik.
    // For "jani" no male name fits, since Jannik goes on with "jann"; the male flag then ends the
    // search with nothing, while without a flag the female list is tried next and gives Janina.
    const Case cases[] = {
        {"one character", u"j"_s, false, false, std::nullopt},
        {"one character inside blanks", u" j "_s, false, false, std::nullopt},
        {"trimmed prefix, male list first", u" ja "_s, false, false, u"Jan"_s},
        {"upper case typing, written as listed", u"JA"_s, false, false, u"Jan"_s},
        {"a full name gives the next longer one", u"jan"_s, false, false, u"Jannik"_s},
        {"female flag", u"jan"_s, false, true, u"Jana"_s},
        {"male flag and a prefix only female names share", u"jani"_s, true, false, std::nullopt},
        {"no flag falls back to the female list", u"jani"_s, false, false, u"Janina"_s},
        {"umlaut prefix", u"jü"_s, true, false, u"Jürgen"_s},
        {"nothing longer", u"jannik"_s, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.getAutocompleteSuggestion(c.typed, c.male, c.female), c.want);
    }
}

TEST(NameService, GuessesGenderByTheFirstGivenName)
{
    const NameService names = smallLists();
    struct Case {
        QString firstName;
        bool male;
        bool female;
    };
    // Only the part before the first blank or hyphen counts, after trimming and in any case.
    // "Maria Jana" is therefore neither: Maria is in neither list, and Jana is not looked at. "Ja"
    // shows that a mere prefix of a listed name is not enough.
    const Case cases[] = {
        {u" Jürgen-Jan "_s, true, false},
        {u"Jan Jürgen"_s, true, false},
        {u"JANA-Maria"_s, false, true},
        {u"Maria Jana"_s, false, false},
        {u"Ja"_s, false, false},
        {u""_s, false, false},
        {u"   "_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstName.toStdString());
        EXPECT_EQ(names.isMale(c.firstName), c.male);
        EXPECT_EQ(names.isFemale(c.firstName), c.female);
    }
}

TEST(NameService, CompiledListsAreCleanAndGermanDecidesTheGender)
{
    const QStringList& male = NameService::builtInMaleNames();
    const QStringList& female = NameService::builtInFemaleNames();
    // A lower bound, not the exact size, so that names can be added without touching this test
    // while a truncated list still shows.
    EXPECT_GT(male.size(), 2000);
    EXPECT_GT(female.size(), 2000);

    // Capital initial (also after a hyphen), letters only, 2 to 13 characters, no name twice in either.
    static const QRegularExpression shape(u"^\\p{Lu}[\\p{Ll}\\p{M}]*(-\\p{Lu}[\\p{Ll}\\p{M}]*)*$"_s);
    // Shared by both lists and kept in lower case: a name fails here if it stands twice in one
    // list, in two spellings that differ only by case, or once in each.
    QSet<QString> seen;
    for (const QStringList* list : {&male, &female}) {
        for (const QString& name : *list) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(shape.match(name).hasMatch());
            EXPECT_GE(name.size(), 2);
            EXPECT_LE(name.size(), 13);
            EXPECT_FALSE(seen.contains(name.toLower()));
            seen.insert(name.toLower());
        }
    }

    // Built without arguments, the service works on the compiled-in lists instead of injected
    // ones.
    const NameService names;
    EXPECT_TRUE(names.isFemale(u"Andrea"_s));
    EXPECT_FALSE(names.isMale(u"Andrea"_s)) << "Italian says male, the German list decides";
    EXPECT_TRUE(names.isMale(u"Jürgen"_s));
    EXPECT_TRUE(names.isFemale(u"Özlem"_s)) << "names of other origins follow";
    EXPECT_EQ(names.getAutocompleteSuggestion(u"Mehme"_s, false, false), u"Mehmet"_s);
}
