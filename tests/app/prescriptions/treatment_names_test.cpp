/*
 * Pins how free treatment names become standard short names. A name is normalized (lower case,
 * umlauts spelled out, accents dropped), compacted to letters and digits, and checked against an
 * ordered rule list. The tables hold names whose result depends on that order or on the
 * normalizing.
 */
#include <optional>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/treatment_short_name_rules.h"
#include "app/data/billing/treatment_utils.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(TreatmentNames, StandardShortNamesTakeTheFirstMatchingRule)
{
    struct Case {
        QString name;
        std::optional<QString> want;
    };
    // A bare "MLD" gets the 45 minute form, while a number in the text selects its own: "MLD 30"
    // gives MLD-30. A name of punctuation alone, such as " .-", gives no short name.
    const Case cases[] = {
        {u"Manuelle Therapie"_s, u"MT"_s},
        {u"KG-ZNS nach Bobath"_s, u"KG-ZNS"_s},        // "bobath" comes before "kgzns"
        {u"Lymphdrainage 60 Min."_s, u"MLD-60"_s},
        {u"Wärmetherapie"_s, u"WP"_s},
        {u"KG"_s, u"KG"_s},
        {u"KG Gerät"_s, u"KGG"_s},
        {u"MLD"_s, u"MLD-45"_s},
        {u"MLD 30"_s, u"MLD-30"_s},
        {u"MLDA"_s, std::nullopt},                     // short keys match whole keys only
        {u"Hausbesuch sozial"_s, u"HB-soz"_s},
        {u"Hausbesuch"_s, u"HB"_s},
        {u"Vojta Kinder"_s, u"KG-Vojta-K"_s},
        {u"Schlingentisch-Extension"_s, u"SLT-EXT"_s}, // before "traktion" and "extension"
        {u"Eis"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u" .-"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(standardTreatmentShortNameFor(c.name), c.want);
    }
    // Pins the size of the rule list, so adding or dropping a rule must be matched here.
    EXPECT_EQ(treatmentShortNameRules().size(), 83u);
}

TEST(TreatmentNames, NormalizedFormsSpellOutUmlautsAndDropAccents)
{
    struct Case {
        QString text;
        QString normalized;
    };
    // Umlauts grow by a letter ("Übung" to "uebung"), whereas accented letters keep their base
    // letter ("Crème" to "creme").
    const Case cases[] = {
        {u"Crème brûlée"_s, u"creme brulee"_s},
        {u"Ø-Test"_s, u"o-test"_s},
        {u"CAFÉ"_s, u"cafe"_s},
        {u"Café"_s, u"cafe"_s},
        {u"Straße"_s, u"strasse"_s},
        {u"Übung"_s, u"uebung"_s},
        {u" KG 6x, Ñandú "_s, u" kg 6x, nandu "_s}, // blanks, digits and punctuation pass unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(normalizeForMatch(c.text), c.normalized);
    }
    // The compact key goes further than normalizing: hyphen, blanks, brackets and dot disappear,
    // while the digits stay.
    EXPECT_EQ(compactTreatmentKey(u"KG-Gerät (30 Min.)"_s), u"kggeraet30min"_s);
}
