#include "app/data/entities/email_template_defaults.h"

#include <initializer_list>

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString lines(std::initializer_list<QString> textLines)
{
    return QStringList(textLines).join(u'\n');
}

QString slugify(const QString& title)
{
    static const QRegularExpression notSlug(u"[^a-z0-9]+"_s);
    static const QRegularExpression edgeUnderscores(u"^_+|_+$"_s);
    QString slug = title.toLower();
    slug.replace(u"ä"_s, u"ae"_s).replace(u"ö"_s, u"oe"_s).replace(u"ü"_s, u"ue"_s).replace(u"ß"_s, u"ss"_s);
    slug.replace(notSlug, u"_"_s);
    slug.remove(edgeUnderscores);
    return slug.isEmpty() ? u"template"_s : slug;
}

} // namespace

const QList<EmailTemplateDefinition>& EmailTemplateDefaults::definitions()
{
    static const QList<EmailTemplateDefinition> all = {
        {u"birthday"_s,
         u"Geburtstagsgruß"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"wir wünschen dir alles Gute zum Geburtstag!"_s,
             u""_s,
             u"Dein Team von {{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"wir wünschen Ihnen alles Gute zum Geburtstag!"_s,
             u""_s,
             u"Ihr Team von {{praxis_name}}"_s,
         })},
        {u"new_appointments"_s,
         u"Neue Termine"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"hier sind deine neuen Termine:"_s,
             u"{{terminliste}}"_s,
             u""_s,
             u"{{aufgaben}}"_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"hier sind Ihre neuen Termine:"_s,
             u"{{terminliste}}"_s,
             u""_s,
             u"{{aufgaben}}"_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         })},
        {u"appointment_reminder"_s,
         u"Terminerinnerung"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"kurze Erinnerung an deinen Termin morgen den {{termin_datum}} um {{termin_uhrzeit}} Uhr."_s,
             u""_s,
             u"{{terminliste}}"_s,
             u""_s,
             u"Den Termin kannst du über den beigefügten Kalender-Anhang direkt in deinen Kalender übernehmen."_s,
             u""_s,
             u"Dein Team von {{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"kurze Erinnerung an Ihren Termin morgen den {{termin_datum}} um {{termin_uhrzeit}} Uhr."_s,
             u""_s,
             u"{{terminliste}}"_s,
             u""_s,
             u"Den Termin können Sie über den beigefügten Kalender-Anhang direkt in Ihren Kalender übernehmen."_s,
             u""_s,
             u"Ihr Team von {{praxis_name}}"_s,
         })},
        {u"invoice"_s,
         u"Rechnung"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"anbei erhältst du deine Rechnung {{rechnungsnummer}}."_s,
             u"Terminliste:"_s,
             u"{{terminliste}}"_s,
             u"Offener Betrag: {{offener_betrag}}"_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"anbei erhalten Sie Ihre Rechnung {{rechnungsnummer}}."_s,
             u"Terminliste:"_s,
             u"{{terminliste}}"_s,
             u"Offener Betrag: {{offener_betrag}}"_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         })},
        {u"invoice_reminder"_s,
         u"Rechnungserinnerung"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"wir möchten dich freundlich an die offene Rechnung {{rechnungsnummer}} erinnern."_s,
             u"Offener Betrag: {{offener_betrag}}"_s,
             u""_s,
             u"Danke und viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"wir möchten Sie freundlich an die offene Rechnung {{rechnungsnummer}} erinnern."_s,
             u"Offener Betrag: {{offener_betrag}}"_s,
             u""_s,
             u"Danke und viele Grüße"_s,
             u"{{praxis_name}}"_s,
         })},
        {u"invoice_dunning"_s,
         u"Mahnung"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"trotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen."_s,
             u"Rechnungsbetrag: {{rechnungsbetrag}}"_s,
             u"Mahngebühr: {{mahngebuehr}}"_s,
             u"Offener Betrag: {{offener_betrag}}"_s,
             u""_s,
             u"Bitte begleiche den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"trotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen."_s,
             u"Rechnungsbetrag: {{rechnungsbetrag}}"_s,
             u"Mahngebühr: {{mahngebuehr}}"_s,
             u"Offener Betrag: {{offener_betrag}}"_s,
             u""_s,
             u"Wir bitten Sie, den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage zu begleichen."_s,
             u""_s,
             u"Mit freundlichen Grüßen"_s,
             u"{{praxis_name}}"_s,
         })},
        {u"invoice_wrong_amount"_s,
         u"Zu wenig gezahlt"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"zu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die unter dem Rechnungsbetrag liegt."_s,
             u"Rechnungsbetrag: {{rechnungsbetrag}}"_s,
             u"Erhalten: {{erhaltener_betrag}}"_s,
             u""_s,
             u"Bitte überweise den noch offenen Differenzbetrag. Bei Rückfragen melde dich gern."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"zu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die unter dem Rechnungsbetrag liegt."_s,
             u"Rechnungsbetrag: {{rechnungsbetrag}}"_s,
             u"Erhalten: {{erhaltener_betrag}}"_s,
             u""_s,
             u"Bitte überweisen Sie den noch offenen Differenzbetrag. Bei Rückfragen melden Sie sich gern."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         })},
        {u"invoice_overpaid"_s,
         u"Zu viel gezahlt"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"zu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die über dem Rechnungsbetrag liegt."_s,
             u"Rechnungsbetrag: {{rechnungsbetrag}}"_s,
             u"Erhalten: {{erhaltener_betrag}}"_s,
             u""_s,
             u"Du musst nichts weiter tun — wir überweisen dir den zu viel gezahlten Betrag zurück. Bei Rückfragen melde dich gern."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"zu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die über dem Rechnungsbetrag liegt."_s,
             u"Rechnungsbetrag: {{rechnungsbetrag}}"_s,
             u"Erhalten: {{erhaltener_betrag}}"_s,
             u""_s,
             u"Sie müssen nichts weiter tun — wir überweisen Ihnen den zu viel gezahlten Betrag zurück. Bei Rückfragen melden Sie sich gern."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         })},
        {u"open_appointments_reminder"_s,
         u"Erinnerung offene Termine"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"bitte buche deine offenen Termine. Melde dich gern, wenn du Fragen hast."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"bitte buchen Sie Ihre offenen Termine. Melden Sie sich gern, wenn Sie Fragen haben."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         })},
        {u"review_request"_s,
         u"Bewertungsanfrage"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"deine Behandlung bei uns ist abgeschlossen — wir hoffen, es geht dir besser!"_s,
             u""_s,
             u"Wie zufrieden warst du mit uns? Über eine kurze Rückmeldung freuen wir uns sehr."_s,
             u""_s,
             u"Dein Team von {{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"Ihre Behandlung bei uns ist abgeschlossen — wir hoffen, es geht Ihnen besser!"_s,
             u""_s,
             u"Wie zufrieden waren Sie mit uns? Über eine kurze Rückmeldung freuen wir uns sehr."_s,
             u""_s,
             u"Ihr Team von {{praxis_name}}"_s,
         })},
        {u"recall"_s,
         u"Folgerezept-Erinnerung"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"dein Rezept bei uns ist aufgebraucht. Wenn die Behandlung weitergehen soll, hol dir bei deinem Arzt ein Folgerezept und melde dich bei uns — wir planen die nächsten Termine gern gleich mit ein."_s,
             u""_s,
             u"Dein Team von {{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"Ihr Rezept bei uns ist aufgebraucht. Wenn die Behandlung weitergehen soll, holen Sie sich bei Ihrem Arzt ein Folgerezept und melden Sie sich bei uns — wir planen die nächsten Termine gern gleich mit ein."_s,
             u""_s,
             u"Ihr Team von {{praxis_name}}"_s,
         })},
        {u"appointment_changes"_s,
         u"Terminänderung"_s,
         lines({
             u"{{anrede_lieb}} {{patient_vorname}},"_s,
             u""_s,
             u"es gibt eine Änderung bei deinen Terminen:"_s,
             u""_s,
             u"{{terminliste}}"_s,
             u""_s,
             u"Der beigefügte Kalender-Anhang aktualisiert deinen Kalender automatisch."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         }),
         lines({
             u"{{anrede_formell}},"_s,
             u""_s,
             u"es gibt eine Änderung bei Ihren Terminen:"_s,
             u""_s,
             u"{{terminliste}}"_s,
             u""_s,
             u"Der beigefügte Kalender-Anhang aktualisiert Ihren Kalender automatisch."_s,
             u""_s,
             u"Viele Grüße"_s,
             u"{{praxis_name}}"_s,
         })},
    };
    return all;
}

std::optional<EmailTemplateDefinition> EmailTemplateDefaults::byTitle(const QString& title)
{
    for (const EmailTemplateDefinition& definition : definitions()) {
        if (definition.title == title)
            return definition;
    }
    return std::nullopt;
}

QString EmailTemplateDefaults::identifierForTitle(const QString& title)
{
    if (const auto definition = byTitle(title))
        return definition->identifier;
    // Titles of earlier versions whose templates are stored under these identifiers.
    if (title == u"Errinnerung offene Termine")
        return u"open_appointments_reminder"_s;
    if (title == u"Falscher Zahlbetrag")
        return u"invoice_wrong_amount"_s;
    return slugify(title);
}

QList<EmailTemplate> EmailTemplateDefaults::templatesToInsert(qint64 officeId, const QSet<QString>& existingIdentifiers,
                                                              const QSet<QString>& existingTitles)
{
    QList<EmailTemplate> missing;
    for (const EmailTemplateDefinition& definition : definitions()) {
        if (existingIdentifiers.contains(definition.identifier) || existingTitles.contains(definition.title))
            continue;
        EmailTemplate t;
        t.officeId = officeId;
        t.identifier = definition.identifier;
        t.title = definition.title;
        t.body = definition.informalBody;
        missing.append(t);
    }
    return missing;
}
