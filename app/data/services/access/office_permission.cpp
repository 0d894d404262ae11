/*
 * Gives each right its stored key, its German texts and its default per role. The key, label and
 * explanation come from one static table that is indexed by the enum value, so table and enum have
 * to stay in step. Defaults are not kept here: defaultFor passes the key and the translated role
 * on to role_rights.
 */
#include "app/data/services/access/office_permission.h"

#include "platform/backend/role_rights.h"

using namespace Qt::StringLiterals;

namespace {

struct Description {
    const char* key;
    const char* label;
    const char* explanation;
};

// The reference points into a static table and stays valid until the program ends.
const Description& describe(OfficePermission permission)
{
    // The rows follow the declaration order of OfficePermission: deleteRecords has the value 4 and
    // so reads the fifth row, "delete_records". A new right needs its row at the same position, or
    // the rights after it get the wrong key and texts.
    static const Description descriptions[] = {
        {"backoffice_tabs", "Abrechnung, Statistik und Praxis",
         "Die Menüpunkte jenseits von Kalender, Patienten, Therapeuten und Nachrichten."},
        {"messages_tab", "Nachrichten", "Der Menüpunkt Nachrichten: E-Mails, Freigabe und Vorlagen."},
        {"change_appointment_times", "Terminzeiten ändern", "Termine erstellen, verschieben, verlängern oder absagen."},
        {"change_appointment_times_mobile", "Terminzeiten auf Tablet und Handy ändern",
         "Termine auch auf iPad, Tablet oder Handy erstellen, verschieben oder absagen — ohne dieses Recht nur am "
         "Rechner."},
        {"delete_records", "Patienten und Rezepte löschen", "Der Verwaltungs-Bereich in Patient und Rezept."},
        {"view_history", "Datensatz-Historie sehen", "Praxis-Historie und die Historie in Patient, Rezept und Termin."},
        {"manage_therapists", "Therapeuten-Daten pflegen",
         "Stammdaten, Farbe, Arbeitszeiten und Behandlungen anderer Therapeuten."},
        {"create_therapists", "Therapeuten erstellen", "Neue Therapeuten anlegen."},
        {"edit_therapist_image", "Profilbild von Therapeuten ändern",
         "Therapeuten ändern nur ihr eigenes, Empfang das aller Therapeuten."},
        {"manage_absences", "Abwesenheiten verwalten",
         "Abwesenheiten für Kollegen anlegen und Anträge übernehmen. Ohne dieses Recht werden eigene Abwesenheiten "
         "nur beantragt."},
        {"office_settings", "Einstellungen ändern",
         "Praxis-Einstellungen sowie die Einstellungen-Tabs in Abrechnung und Nachrichten."},
        {"finance_statistics", "Finanz-Statistik", "Finanzen-Tab in der Statistik und KI-Auswertungen."},
    };
    // There is no range check, so the argument has to be one of the declared enumerators.
    return descriptions[int(permission)];
}

} // namespace

QString key(OfficePermission permission)
{
    return QString::fromLatin1(describe(permission).key);
}

QString label(OfficePermission permission)
{
    // Labels and explanations contain umlauts and dashes, which need UTF-8 decoding; the keys are
    // plain ASCII, for which Latin-1 is enough.
    return QString::fromUtf8(describe(permission).label);
}

QString explanation(OfficePermission permission)
{
    return QString::fromUtf8(describe(permission).explanation);
}

bool defaultFor(OfficePermission permission, UserRole role)
{
    // The backend judges writes by the same table.
    const role_rights::Role backendRole = role == UserRole::admin       ? role_rights::Role::admin
                                          : role == UserRole::therapist ? role_rights::Role::therapist
                                                                        : role_rights::Role::receptionist;
    // The lookup goes by key text, so renaming a key affects the default as well as the deviations
    // practices have stored under it.
    return role_rights::defaultFor(key(permission), backendRole);
}
