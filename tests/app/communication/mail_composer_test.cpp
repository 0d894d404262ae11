// A patient mail's body: the caller's text filled and escaped, and the footer box at its end (the practice's own,
// else the default one in the patient's form of address).

#include <gtest/gtest.h>

#include "app/data/entities/patient.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/mail/mail_composer.h"

using namespace Qt::StringLiterals;

TEST(MailComposer, TheFooterIsThePracticesOwnElseTheDefaultInThePatientsForm)
{
    // "policy" is the practice's setting and "patientForm" the patient's own. "wantFooter" is
    // searched for as a part of the mail, so it need not be the whole footer.
    struct Case {
        const char* name;
        std::optional<QString> policy;
        std::optional<QString> patientForm;
        QString practiceFooter;
        QString wantFooter;
    };
    const QString own = u"<p>Physio am Markt</p>"_s;
    // The last two cases leave the practice's policy unset, so the patient's form alone picks the
    // default. One has a footer of blanks and the other an empty one, and both must count as none.
    const Case cases[] = {
        {"own footer wins", u"formal"_s, u"formal"_s, own, own},
        {"formal patient, no footer", std::nullopt, u"formal"_s, u"  "_s, u"Ihr Praxisteam"_s},
        {"informal patient, no footer", std::nullopt, u"informal"_s, QString(), u"Dein Praxisteam"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patient patient;
        patient.firstName = u"Erika"_s;
        patient.lastName = u"Muster"_s;
        patient.salutation = c.patientForm;
        MailPractice practice{.name = u"Praxis Muster"_s, .salutationPolicy = c.policy, .footerHtml = c.practiceFooter};
        const ComposedMail mail = MailComposer::composeText(u"Hallo"_s, u"Text"_s, patient, practice, {});
        // The mail has to end with the footer box's closing tag, so text added after the footer
        // would fail here.
        EXPECT_TRUE(mail.html.endsWith(u"</div>"_s)) << mail.html.toStdString();
        EXPECT_TRUE(mail.html.contains(u"<div style=\"margin-top: 16px;\">"_s));
        EXPECT_TRUE(mail.html.contains(c.wantFooter)) << mail.html.toStdString();
    }
    // Without a difference between the two defaults, the form of address would have no effect on
    // the footer.
    EXPECT_NE(EmailEditorUtils::defaultFooterHtml(true), EmailEditorUtils::defaultFooterHtml(false));
}

TEST(MailComposer, InsertedValuesAreEscapedInAnHtmlText)
{
    Patient patient;
    patient.firstName = u"Erika"_s;
    patient.lastName = u"Muster"_s;
    MailPractice practice{.name = u"<b>Ö & Co</b>"_s, .footerHtml = u"<p>x</p>"_s};
    const ComposedMail mail =
        MailComposer::composeText(u"Hallo"_s, u"<p>Ihre Praxis {{praxis_name}}</p>"_s, patient, practice, {});
    EXPECT_TRUE(mail.html.contains(u"&lt;b&gt;Ö &amp; Co&lt;/b&gt;"_s)) << mail.html.toStdString();
    // The escaped name being present does not rule out a raw copy elsewhere in the mail, so that
    // is checked separately.
    EXPECT_FALSE(mail.html.contains(u"<b>Ö"_s));
}

// Values go in once: a name, a practice name or a shared value that holds a token is sent as written, in the
// subject, the HTML and the plain part, whichever the text fills first.
TEST(MailComposer, AValueHoldingATokenIsNotFilledAgain)
{
    // Each value holds a token that another value could fill. Filling repeatedly would turn this
    // first name into the last name, and the practice name inside that into the salutation.
    Patient patient;
    patient.firstName = u"{{patient_nachname}}"_s;
    patient.lastName = u"Muster {{praxis_name}}"_s;
    patient.gender = u"female"_s;
    const MailPractice practice{.name = u"{{anrede_lieb}}"_s, .footerHtml = u"<p>Team</p>"_s};
    // The same chain among the shared values: the count yields the period's token, and the period
    // yields the first name's.
    const std::map<QString, QString> values{{u"{{anzahl_auswahl}}"_s, u"{{statistik_zeitraum}}"_s},
                                            {u"{{statistik_zeitraum}}"_s, u"{{patient_vorname}}"_s}};
    const QString written = u"{{anrede_lieb}} {{patient_vorname}} {{patient_nachname}}, {{praxis_name}}: "
                            "{{anzahl_auswahl}} / {{statistik_zeitraum}} {{unbekannt}}"_s;
    // Every known token is replaced once, for example the count by the period's token, which then
    // stays as it is. The unknown token has no value and remains.
    const QString want = u"Liebe {{patient_nachname}} Muster {{praxis_name}}, {{anrede_lieb}}: "
                         "{{statistik_zeitraum}} / {{patient_vorname}} {{unbekannt}}"_s;
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"plain text", written},
        {"html", u"<p>"_s + written + u"</p>"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared values go in during prepareText, those of patient and practice in
        // composeText. The first name's token brought in by the first step must come through the
        // second unfilled.
        const ComposedMail mail = MailComposer::composeText(MailComposer::prepareText(written, c.body, values), patient, practice);
        EXPECT_EQ(mail.subject, want);
        EXPECT_TRUE(mail.contentHtml.contains(want)) << mail.contentHtml.toStdString();
        // The plain part ends with the footer's text on its own line, without its tags.
        EXPECT_EQ(mail.text, want + u"\nTeam"_s);
    }
}
