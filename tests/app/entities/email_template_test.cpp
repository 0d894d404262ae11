/*
 * Checks the built-in e-mail texts and the way a template row gets its title, identifier and body.
 * The EmailTemplateDefaults tests look at the fixed list of definitions, the lookups by title and
 * the selection of templates an office still lacks. The EmailTemplateEntity tests take rows
 * through fromJson, toJson and copyWith, where the identifier falls back to the one derived from
 * the title. No state is shared between the tests, but several address a definition by its
 * position, so the order of the list is part of what they rely on.
 */
#include <concepts>

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/data/entities/email_template.h"
#include "app/data/entities/email_template_defaults.h"
#include "app/data/entities/row_rules.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Templates must not be comparable with ==, so the tests below compare them field by field. Giving
// the type a usable operator== stops the build here.
static_assert(!std::equality_comparable<EmailTemplate>);

// A title known letter for letter yields its fixed identifier. Any other title is turned into one:
// lower case, umlauts and ß spelled out, each run of other characters as a single underscore, and
// none at either end.
TEST(EmailTemplateDefaults, IdentifierForTitle)
{
    struct Case {
        QString title;
        QString want;
    };
    // "Mahnung" is known and gives invoice_dunning, while "mahnung" and " Mahnung" miss the exact
    // match and become plain mahnung. In "Größe & Maße!" the " & " shrinks to one underscore and
    // the final "!" disappears, giving groesse_masse. If no letter or digit remains, the result is
    // "template", so an identifier is never empty here. Two titles may share an identifier, as
    // both spellings of "Erinnerung offene Termine" do.
    const Case cases[] = {
        {u"Mahnung"_s, u"invoice_dunning"_s},
        {u"Erinnerung offene Termine"_s, u"open_appointments_reminder"_s},
        {u"Errinnerung offene Termine"_s, u"open_appointments_reminder"_s},
        {u"Falscher Zahlbetrag"_s, u"invoice_wrong_amount"_s},
        {u"Zu wenig gezahlt"_s, u"invoice_wrong_amount"_s},
        {u"Praxis-Info für Übungen"_s, u"praxis_info_fuer_uebungen"_s},
        {u"mahnung"_s, u"mahnung"_s},
        {u" Mahnung"_s, u"mahnung"_s},
        {u"Größe & Maße!"_s, u"groesse_masse"_s},
        {u"--- Termin 2 ---"_s, u"termin_2"_s},
        {u"?!… –"_s, u"template"_s},
        {u""_s, u"template"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(EmailTemplateDefaults::identifierForTitle(c.title), c.want);
    }
}

TEST(EmailTemplateDefaults, BuiltInListInItsOrder)
{
    QStringList identifiers;
    QStringList titles;
    for (const EmailTemplateDefinition& d : EmailTemplateDefaults::definitions()) {
        identifiers.append(d.identifier);
        titles.append(d.title);
    }
    // Whole lists are compared, so an added, removed or moved definition fails here first. Moving
    // one also shifts the positions used further down, such as 5 for invoice_dunning.
    EXPECT_EQ(identifiers,
              QStringList({u"birthday"_s, u"new_appointments"_s, u"appointment_reminder"_s, u"invoice"_s,
                           u"invoice_reminder"_s, u"invoice_dunning"_s, u"invoice_wrong_amount"_s,
                           u"invoice_overpaid"_s, u"open_appointments_reminder"_s, u"review_request"_s, u"recall"_s,
                           u"appointment_changes"_s}));
    EXPECT_EQ(titles,
              QStringList({u"Geburtstagsgruß"_s, u"Neue Termine"_s, u"Terminerinnerung"_s, u"Rechnung"_s,
                           u"Rechnungserinnerung"_s, u"Mahnung"_s, u"Zu wenig gezahlt"_s, u"Zu viel gezahlt"_s,
                           u"Erinnerung offene Termine"_s, u"Bewertungsanfrage"_s, u"Folgerezept-Erinnerung"_s,
                           u"Terminänderung"_s}));
    // Every text greets, ends with the practice's name, and has no trailing line feed.
    for (const EmailTemplateDefinition& d : EmailTemplateDefaults::definitions()) {
        SCOPED_TRACE(d.identifier.toStdString());
        // The informal greeting is built from two placeholders and the formal one from a single
        // placeholder; in both, a comma and one blank line must follow.
        EXPECT_TRUE(d.informalBody.startsWith(u"{{anrede_lieb}} {{patient_vorname}},\n\n"));
        EXPECT_TRUE(d.formalBody.startsWith(u"{{anrede_formell}},\n\n"));
        EXPECT_TRUE(d.informalBody.endsWith(u"{{praxis_name}}"));
        EXPECT_TRUE(d.formalBody.endsWith(u"{{praxis_name}}"));
    }
}

TEST(EmailTemplateDefaults, ExactTexts)
{
    const auto& all = EmailTemplateDefaults::definitions();
    struct Case {
        // Position in definitions(): 0 is birthday, 5 invoice_dunning, 9 review_request and 11
        // appointment_changes.
        qsizetype index;
        bool formal;
        QString want;
    };
    const Case cases[] = {
        {0, false,
         u"{{anrede_lieb}} {{patient_vorname}},\n\nwir wünschen dir alles Gute zum Geburtstag!\n\n"
         u"Dein Team von {{praxis_name}}"_s},
        {5, false,
         u"{{anrede_lieb}} {{patient_vorname}},\n\ntrotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} "
         u"weiterhin offen.\nRechnungsbetrag: {{rechnungsbetrag}}\nMahngebühr: {{mahngebuehr}}\n"
         u"Offener Betrag: {{offener_betrag}}\n\nBitte begleiche den offenen Betrag inklusive Mahngebühr innerhalb "
         u"der nächsten {{mahnfrist_tage}} Tage.\n\nViele Grüße\n{{praxis_name}}"_s},
        {5, true,
         u"{{anrede_formell}},\n\ntrotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen.\n"
         u"Rechnungsbetrag: {{rechnungsbetrag}}\nMahngebühr: {{mahngebuehr}}\nOffener Betrag: {{offener_betrag}}\n\n"
         u"Wir bitten Sie, den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage "
         u"zu begleichen.\n\nMit freundlichen Grüßen\n{{praxis_name}}"_s},
        {9, true,
         u"{{anrede_formell}},\n\nIhre Behandlung bei uns ist abgeschlossen — wir hoffen, es geht Ihnen besser!\n\n"
         u"Wie zufrieden waren Sie mit uns? Über eine kurze Rückmeldung freuen wir uns sehr.\n\n"
         u"Ihr Team von {{praxis_name}}"_s},
        {11, false,
         u"{{anrede_lieb}} {{patient_vorname}},\n\nes gibt eine Änderung bei deinen Terminen:\n\n{{terminliste}}\n\n"
         u"Der beigefügte Kalender-Anhang aktualisiert deinen Kalender automatisch.\n\nViele Grüße\n{{praxis_name}}"_s},
    };
    // Has to stop the test on a wrong size, because the loop indexes up to 11 without a check of
    // its own.
    ASSERT_EQ(all.size(), 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(all[c.index].identifier.toStdString());
        EXPECT_EQ(c.formal ? all[c.index].formalBody : all[c.index].informalBody, c.want);
    }
}

// Every built-in text byte for byte, against a golden file holding the twelve definitions in order.
TEST(EmailTemplateDefaults, AllTextsMatchTheGoldenFile)
{
    // The fixture is a JSON array, so entry i belongs to definition i and a different order fails
    // even when all texts are right.
    const Row golden = lumrik::test::readFixtureRow(u"entities/email_template_defaults.json"_s);
    const auto& all = EmailTemplateDefaults::definitions();
    // Equal sizes are required before the loop, which uses one index for both lists. The JSON size
    // is unsigned, hence the casts here and at the access below.
    ASSERT_EQ(qsizetype(golden.size()), all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].identifier.toStdString());
        const Row& want = golden.at(std::size_t(i));
        EXPECT_EQ(all[i].identifier, rowString(want.at("identifier")));
        EXPECT_EQ(all[i].title, rowString(want.at("title")));
        EXPECT_EQ(all[i].informalBody, rowString(want.at("informalBody")));
        EXPECT_EQ(all[i].formalBody, rowString(want.at("formalBody")));
    }
}

TEST(EmailTemplateDefaults, ByTitleIsExact)
{
    // An assertion rather than an expectation, since the next line dereferences the result.
    ASSERT_TRUE(EmailTemplateDefaults::byTitle(u"Rechnung"_s));
    EXPECT_EQ(EmailTemplateDefaults::byTitle(u"Rechnung"_s)->identifier, u"invoice"_s);
    // Neither case nor surrounding blanks are evened out: a lower-case initial or one trailing
    // space is enough to find nothing.
    EXPECT_FALSE(EmailTemplateDefaults::byTitle(u"rechnung"_s));
    EXPECT_FALSE(EmailTemplateDefaults::byTitle(u"Rechnung "_s));
}

// A definition is left out when either its identifier or its title is already known. Here birthday
// goes by identifier, invoice_dunning and invoice go by their titles, and my_own matches nothing,
// so 12 - 3 = 9 remain in the order of the definitions.
TEST(EmailTemplateDefaults, TemplatesToInsertSkipKnownIdentifiersAndTitles)
{
    const QList<EmailTemplate> missing = EmailTemplateDefaults::templatesToInsert(
        12, {u"birthday"_s, u"my_own"_s}, {u"Mahnung"_s, u"Rechnung"_s});
    QStringList identifiers;
    for (const EmailTemplate& t : missing)
        identifiers.append(t.identifier);
    EXPECT_EQ(identifiers,
              QStringList({u"new_appointments"_s, u"appointment_reminder"_s, u"invoice_reminder"_s,
                           u"invoice_wrong_amount"_s, u"invoice_overpaid"_s, u"open_appointments_reminder"_s,
                           u"review_request"_s, u"recall"_s, u"appointment_changes"_s}));
    // With birthday at position 0 skipped, the first result comes from position 1, which is why
    // its body is compared with definitions()[1]. A new template carries the given office, no id,
    // and the informal text as its body.
    const EmailTemplate& first = missing.first();
    EXPECT_EQ(first.id, std::nullopt);
    EXPECT_EQ(first.officeId, 12);
    EXPECT_EQ(first.title, u"Neue Termine"_s);
    EXPECT_EQ(first.body, EmailTemplateDefaults::definitions()[1].informalBody);
    EXPECT_FALSE(first.deleted);

    // With nothing known, the complete set is returned.
    EXPECT_TRUE(EmailTemplateDefaults::templatesToInsert(12, {}, {}).size() == 12);
}

TEST(EmailTemplateEntity, ReadsIdentifierFromTitleWhenMissing)
{
    struct Case {
        const char* name;
        Row row;
        QString wantIdentifier;
        QString wantTitle;
    };
    // Holds just the two columns a row can't do without; the title may be missing, as the "no
    // title" case shows.
    const Row base{{"office_id", 3}, {"body", "Text"}};
    // Works on a copy, so base stays the same for every case. Keys in extra are added to it or
    // replace those of the same name.
    const auto with = [&base](Row extra) {
        Row row = base;
        row.update(extra);
        return row;
    };
    // A null identifier counts as missing, and the title then decides. Without a title both steps
    // fall through: the title reads as empty text and the identifier becomes "template". A stored
    // identifier is kept even where the title would give another, so "custom" stays although
    // "Mahnung" alone leads to invoice_dunning.
    const Case cases[] = {
        {"built-in title", with({{"title", "Mahnung"}}), u"invoice_dunning"_s, u"Mahnung"_s},
        {"earlier title", with({{"title", "Errinnerung offene Termine"}}), u"open_appointments_reminder"_s,
         u"Errinnerung offene Termine"_s},
        {"own title", with({{"title", "Praxis-Info für Übungen"}}), u"praxis_info_fuer_uebungen"_s,
         u"Praxis-Info für Übungen"_s},
        {"null identifier", with({{"title", "Mahnung"}, {"identifier", nullptr}}), u"invoice_dunning"_s,
         u"Mahnung"_s},
        {"no title", base, u"template"_s, u""_s},
        {"stored identifier wins", with({{"title", "Mahnung"}, {"identifier", "custom"}}), u"custom"_s, u"Mahnung"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EmailTemplate t = EmailTemplate::fromJson(c.row);
        EXPECT_EQ(t.identifier, c.wantIdentifier);
        EXPECT_EQ(t.title, c.wantTitle);
        EXPECT_FALSE(t.deleted);
        // The derived identifier is also written, so a row read without one has it after the next
        // write.
        EXPECT_EQ(t.toJson().at("identifier"), rowValue(c.wantIdentifier));
    }
}

TEST(EmailTemplateEntity, RowsWithoutBodyOrPracticeFail)
{
    // Wrong types fail just like missing columns: a numeric body isn't turned into text, nor the
    // text "3" into an office id.
    EXPECT_THROW(EmailTemplate::fromJson(Row{{"office_id", 3}, {"title", "x"}}), RowReadError);
    EXPECT_THROW(EmailTemplate::fromJson(Row{{"office_id", 3}, {"body", 5}}), RowReadError);
    EXPECT_THROW(EmailTemplate::fromJson(Row{{"body", "x"}}), RowReadError);
    EXPECT_THROW(EmailTemplate::fromJson(Row{{"office_id", "3"}, {"body", "x"}}), RowReadError);
}

TEST(EmailTemplateEntity, CopyWithReplacesBodyAndTitleAndKeepsOnNull)
{
    EmailTemplate t;
    t.officeId = 3;
    t.identifier = u"invoice"_s;
    t.title = u"Rechnung"_s;
    t.body = u"alt"_s;
    // Designated initializers must follow the order in which the fields are declared, so body
    // comes before title. A field left out keeps its old value.
    const EmailTemplate edited = t.copyWith({.body = u"neu"_s, .title = u"Rechnung neu"_s});
    EXPECT_EQ(edited.body, u"neu"_s);
    EXPECT_EQ(edited.title, u"Rechnung neu"_s);
    EXPECT_EQ(edited.identifier, u"invoice"_s) << "the identifier stays when the title changes";
    // The source object is left alone; the change exists only in the returned copy.
    EXPECT_EQ(t.body, u"alt"_s);
    const EmailTemplate kept = t.copyWith({});
    EXPECT_EQ(kept.body, u"alt"_s);
    EXPECT_EQ(kept.title, u"Rechnung"_s);
    // The id key is present with a null value rather than left out, as at() would throw for a
    // missing key.
    EXPECT_TRUE(t.toJson().at("id").is_null());
}
