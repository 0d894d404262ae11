/*
 * Defines the placeholders a template can hold and picks the ones that suit a given kind of
 * template. Each constant pairs a token with a German description. A title is first mapped to an
 * identifier, and the identifier selects a list made of a common personal part and the entries of
 * its own kind; an identifier without its own list gets a general selection.
 */
#include "app/data/services/communication/email_placeholder.h"

#include "app/data/entities/email_template_defaults.h"

using namespace Qt::StringLiterals;

// The token is stored with its braces, just as it stands in a template body; the preview's sample
// values repeat the same spelling, so a changed token has to be changed there as well. These
// constants are built during static initialization, so static objects in other source files must
// not rely on them while they are being built themselves.
const EmailPlaceholder EmailPlaceholder::anredeLieb{
    u"{{anrede_lieb}}"_s, u"Liebe/Lieber automatisch nach Geschlecht, bei Divers wird Hallo verwendet"_s};
const EmailPlaceholder EmailPlaceholder::anredeFormell{
    u"{{anrede_formell}}"_s, u"Formelle Anrede inkl. Nachname, z. B. Sehr geehrter Herr Meyer"_s};
const EmailPlaceholder EmailPlaceholder::patientVorname{u"{{patient_vorname}}"_s, u"Vorname des Patienten"_s};
const EmailPlaceholder EmailPlaceholder::patientNachname{u"{{patient_nachname}}"_s, u"Nachname des Patienten"_s};
const EmailPlaceholder EmailPlaceholder::patientVollname{u"{{patient_vollname}}"_s, u"Voller Name des Patienten"_s};
const EmailPlaceholder EmailPlaceholder::praxisName{u"{{praxis_name}}"_s, u"Name der Praxis"_s};
const EmailPlaceholder EmailPlaceholder::terminliste{u"{{terminliste}}"_s, u"Terminliste"_s};
const EmailPlaceholder EmailPlaceholder::therapeutName{u"{{therapeut_name}}"_s, u"Name des Therapeuten"_s};
// The two adjacent literals join into one string, which is why the first ends with a blank.
const EmailPlaceholder EmailPlaceholder::aufgaben{
    u"{{aufgaben}}"_s,
    u"Aufforderung an den Patienten (Anamnesebogen ausfüllen, Daten vervollständigen, Dokumente bestätigen) "
    "inklusive Link-Button – wird automatisch passend eingefügt oder ausgeblendet"_s};
const EmailPlaceholder EmailPlaceholder::terminDatum{u"{{termin_datum}}"_s, u"Datum des Termins"_s};
const EmailPlaceholder EmailPlaceholder::terminUhrzeit{u"{{termin_uhrzeit}}"_s, u"Uhrzeit des Termins"_s};
const EmailPlaceholder EmailPlaceholder::rechnungsnummer{u"{{rechnungsnummer}}"_s, u"Rechnungsnummer"_s};
const EmailPlaceholder EmailPlaceholder::offenerBetrag{u"{{offener_betrag}}"_s, u"Offener Betrag"_s};
// The amount billed, as opposed to offenerBetrag, the amount still open; the dunning list offers
// both.
const EmailPlaceholder EmailPlaceholder::rechnungsbetrag{u"{{rechnungsbetrag}}"_s, u"Rechnungsbetrag (Soll)"_s};
const EmailPlaceholder EmailPlaceholder::mahngebuehr{u"{{mahngebuehr}}"_s, u"Mahngebühr der Praxis"_s};
const EmailPlaceholder EmailPlaceholder::mahnfristTage{u"{{mahnfrist_tage}}"_s,
                                                       u"Mahnfrist in Tagen (aus den Einstellungen)"_s};
const EmailPlaceholder EmailPlaceholder::erhaltenerBetrag{u"{{erhaltener_betrag}}"_s,
                                                          u"Erhaltener Betrag (Summe der Überweisungen)"_s};
const EmailPlaceholder EmailPlaceholder::praxisTelefon{u"{{praxis_telefon}}"_s,
                                                       u"Telefonnummer der Praxis (aus den Stammdaten)"_s};
// This one and the three statistics placeholders below are in no list of forIdentifier, not even
// the fallback; code that offers them has to name the constants itself.
const EmailPlaceholder EmailPlaceholder::anzahlAuswahl{u"{{anzahl_auswahl}}"_s,
                                                       u"Anzahl der Patienten in der aktuellen Auswahl"_s};
const EmailPlaceholder EmailPlaceholder::statistikZeitraum{u"{{statistik_zeitraum}}"_s,
                                                           u"Aktuell gewählter Zeitraum aus der Statistik"_s};
const EmailPlaceholder EmailPlaceholder::statistikAltersgruppe{u"{{statistik_altersgruppe}}"_s,
                                                               u"Aktuell gewählte Altersgruppe aus der Statistik"_s};
const EmailPlaceholder EmailPlaceholder::statistikGeschlecht{u"{{statistik_geschlecht}}"_s,
                                                             u"Aktuell gewähltes Geschlecht aus der Statistik"_s};

QList<EmailPlaceholder> EmailPlaceholder::forIdentifier(const QString& identifier)
{
    using P = EmailPlaceholder;
    // Every template starts with the forms of address and the patient's names.
    const QList<P> person{P::anredeLieb, P::anredeFormell, P::patientVorname, P::patientNachname, P::patientVollname};
    // Puts the five personal entries in front of the given ones, so birthday ends up with 5 + 1 =
    // 6. The lambda holds person by reference and must not outlive this call.
    const auto with = [&person](const QList<P>& rest) { return person + rest; };
    // The comparisons are exact and case-sensitive: "Birthday" would run through to the fallback.
    if (identifier == u"birthday" || identifier == u"review_request")
        return with({P::praxisName});
    // The only list with the aufgaben placeholder; the fallback leaves it out too.
    if (identifier == u"new_appointments" || identifier == u"appointment_changes")
        return with({P::terminliste, P::therapeutName, P::aufgaben, P::praxisName});
    if (identifier == u"appointment_reminder")
        return with({P::terminDatum, P::terminUhrzeit, P::therapeutName, P::praxisName});
    if (identifier == u"invoice")
        return with({P::rechnungsnummer, P::offenerBetrag, P::terminliste, P::praxisName});
    if (identifier == u"invoice_reminder")
        return with({P::rechnungsnummer, P::offenerBetrag, P::praxisName});
    if (identifier == u"invoice_dunning")
        return with({P::rechnungsnummer, P::rechnungsbetrag, P::mahngebuehr, P::offenerBetrag, P::mahnfristTage,
                     P::praxisName});
    if (identifier == u"open_appointments_reminder")
        return with({P::terminliste, P::praxisName});
    if (identifier == u"recall")
        return with({P::praxisTelefon, P::praxisName});
    // Both cases compare what was billed with what came in, so they offer the received amount
    // instead of the open one.
    if (identifier == u"invoice_wrong_amount" || identifier == u"invoice_overpaid")
        return with({P::rechnungsnummer, P::rechnungsbetrag, P::erhaltenerBetrag, P::praxisName});
    // Reached by an empty or unknown identifier. It spells out its twelve entries without the
    // helper because the full name comes before the first and last name here. A new kind of
    // template lands here until it gets a branch above.
    static const QList<P> fallback{P::anredeLieb,    P::anredeFormell,   P::patientVollname, P::patientVorname,
                                   P::patientNachname, P::terminDatum,   P::terminUhrzeit,   P::terminliste,
                                   P::praxisName,    P::therapeutName,   P::rechnungsnummer, P::offenerBetrag};
    return fallback;
}

QList<EmailPlaceholder> EmailPlaceholder::forTitle(const QString& title)
{
    // A title whose identifier matches no branch gets the fallback list, so the result is never
    // empty.
    return forIdentifier(EmailTemplateDefaults::identifierForTitle(title));
}
