/*
 * Holds the release notes shown to users and merges those of several versions into one list.
 * changelog() supplies the entries, newest first, each with a version and titled sections of
 * items. collectSections() works on the list it is given: it picks the entries in a version range
 * and joins sections that share a title, so a user who skipped releases gets one block per topic.
 * The order of the entries and the exact spelling of the titles therefore shape the result.
 */
#include "app/ui/office/main/whats_new/changelog.h"

#include "app/utils/version_utils.h"

using namespace Qt::StringLiterals;

// Returns the same list on every call; it is built on the first one and lives until the program
// ends.
const QList<ChangelogEntry>& changelog()
{
    // A new release belongs at the top, because collectSections() keeps this order in its output.
    // Numbers may be missing, as 1.0.45 and 1.0.41 are here, since the range check does not need
    // its bounds to be present. Titles are the merge key: "Praxis" and "Praxis & Nachrichten" stay
    // separate groups, so reuse an existing title exactly when the notes should be joined.
    static const QList<ChangelogEntry> entries{
        {u"1.0.50"_s,
         {{u"Abrechnung"_s,
           {u"Rechnungsnummern bleiben lückenlos, auch beim Speichern der Praxis"_s,
            u"Rechnungs-PDF spricht den Patienten wie die Mail an (du/Sie)"_s}},
          {u"Kalender & Termine"_s, {u"Verschobene Termine behalten ihre Notiz"_s}},
          {u"Patienten"_s, {u"Die Patientenliste merkt sich den gewählten Filter"_s}},
          {u"Praxis & Nachrichten"_s, {u"Absendername der Praxis-Mails ist frei wählbar"_s}}}},
        {u"1.0.49"_s,
         {{u"Kalender & Termine"_s, {u"Serientermine lassen sich als Ganzes absagen"_s}},
          {u"Patienten"_s, {u"Geburtstage erscheinen in der Patientenübersicht"_s}},
          {u"Abrechnung"_s, {u"Zuzahlungen werden auf der Rechnung getrennt ausgewiesen"_s}},
          {u"Praxis"_s, {u"Öffnungszeiten lassen sich pro Wochentag pflegen"_s}},
          {u"Darstellung"_s, {u"Dunkle Karten sind besser lesbar"_s}}}},
        {u"1.0.48"_s, {{u"Kalender & Termine"_s, {u"Die Wochenansicht lädt schneller"_s}}}},
        {u"1.0.47"_s,
         {{u"Kalender & Termine"_s,
           {u"Termine lassen sich per Tastatur verschieben"_s,
            u"Freie Slots werden im Kalender hervorgehoben"_s}}}},
        {u"1.0.46"_s,
         {{u"Kalender & Termine"_s,
           {u"Die Tagesansicht zeigt Pausen der Therapeuten"_s}}}},
        {u"1.0.44"_s,
         {{u"Kalender & Termine"_s, {u"Terminerinnerungen lassen sich pro Patient abschalten"_s}},
          {u"Praxis"_s, {u"Räume können vorübergehend gesperrt werden"_s}}}},
        {u"1.0.43"_s,
         {{u"Kalender & Termine"_s, {u"Ausfallgebühren werden beim Absagen vorgeschlagen"_s}},
          {u"Anmeldung"_s, {u"Die Anmeldung per Link funktioniert auch nach dem Neustart"_s}},
          {u"Hinweise"_s, {u"Neue Hinweise erklären die ersten Schritte"_s}},
          {u"Nachrichten"_s, {u"Zurückgehaltene Mails lassen sich gesammelt freigeben"_s}},
          {u"Patienten"_s, {u"Doppelte Patienten lassen sich zusammenführen"_s}},
          {u"Statistik"_s, {u"Umsätze lassen sich nach Therapeut filtern"_s}},
          {u"Praxis"_s, {u"Rollen und Rechte sind pro Praxis einstellbar"_s}},
          {u"Abrechnung"_s, {u"Mahnungen übernehmen die offene Summe automatisch"_s}},
          {u"Darstellung"_s, {u"Tabellen passen sich schmalen Fenstern an"_s}},
          {u"Patienten-App"_s, {u"Patienten sehen ihre nächsten Termine in der App"_s}}}},
        {u"1.0.42"_s,
         {{u"Scanner"_s, {u"Rezepte werden auch schräg eingelegt erkannt"_s}},
          {u"Patienten & Rezepte"_s, {u"Rezepte zeigen die verbleibenden Behandlungen"_s}},
          {u"Kalender & Termine"_s, {u"Termine eines Rezepts werden farbig markiert"_s}},
          {u"Nachrichten & Briefe"_s, {u"Briefe lassen sich als PDF speichern"_s}},
          {u"Praxis"_s, {u"Das Praxislogo erscheint auf allen Dokumenten"_s}},
          {u"Termine"_s, {u"Terminbestätigungen enthalten die Adresse der Praxis"_s}},
          {u"Behoben"_s, {u"Der Kalender springt nach dem Speichern nicht mehr zurück"_s}}}},
        {u"1.0.40"_s,
         {{u"Einwilligungen"_s, {u"Einwilligungen werden mit Datum gespeichert"_s}},
          {u"Leistungen"_s, {u"Leistungen lassen sich in Gruppen ordnen"_s}},
          {u"Patienten & Rezepte"_s, {u"Rezeptfristen werden rechtzeitig angezeigt"_s}},
          {u"Abrechnung"_s, {u"Privatrechnungen lassen sich stornieren"_s}},
          {u"Behoben"_s, {u"Umlaute in Dateinamen bleiben erhalten"_s}}}},
        {u"1.0.39"_s,
         {{u"Nachrichten & Briefe"_s, {u"Vorlagen unterstützen die Anrede per du oder Sie"_s}},
          {u"Design"_s, {u"Neue Symbole in der Navigation"_s}},
          {u"Behoben"_s, {u"Lange Namen werden nicht mehr abgeschnitten"_s}}}},
        {u"1.0.38"_s,
         {{u"Kalender & Termine"_s, {u"Termine lassen sich kopieren"_s}},
          {u"Patienten & Rezepte"_s, {u"Rezepte lassen sich einem anderen Patienten zuordnen"_s}},
          {u"Nachrichten & Briefe"_s, {u"Briefe zeigen eine Vorschau vor dem Druck"_s}},
          {u"Behoben"_s, {u"Die Suche findet wieder Namen mit Bindestrich"_s}}}},
        {u"1.0.37"_s,
         {{u"Kalender & Termine"_s, {u"Die Monatsansicht zeigt die Auslastung"_s}},
          {u"Patienten & Rezepte"_s, {u"Diagnosen lassen sich aus früheren Rezepten übernehmen"_s}},
          {u"Datenschutz"_s, {u"Daten werden auf dem Gerät verschlüsselt gespeichert"_s}},
          {u"Statistik"_s, {u"Neue Übersicht der Behandlungen pro Monat"_s}},
          {u"Abrechnung"_s, {u"Die Kassenabrechnung prüft Pflichtangaben vorab"_s}},
          {u"Nachrichten & Briefe"_s, {u"Mails lassen sich zeitversetzt senden"_s}},
          {u"Drucken"_s, {u"Tagespläne lassen sich drucken"_s}},
          {u"Behoben"_s, {u"Der Ausdruck von Rechnungen ist wieder vollständig"_s}},
          {u"Design"_s, {u"Karten wirken leichter und klarer"_s}},
          {u"Team & Rollen"_s, {u"Empfang und Therapeuten haben eigene Rechte"_s}}}},
        {u"1.0.32"_s,
         {{u"Kalender & Termine"_s, {u"Feiertage werden im Kalender angezeigt"_s}},
          {u"Behoben"_s, {u"Termine am Monatsende werden richtig gezählt"_s}},
          {u"Abrechnung"_s, {u"Rechnungen lassen sich nach Status filtern"_s}},
          {u"Patienten & Rezepte"_s, {u"Rezepte lassen sich fotografieren"_s}}}},
        {u"1.0.31"_s,
         {{u"Patienten & Rezepte"_s, {u"Patientenfotos lassen sich zuschneiden"_s}},
          {u"Kalender & Termine"_s, {u"Termine lassen sich per Ziehen verlängern"_s}},
          {u"Nachrichten"_s, {u"Patienten erhalten Erinnerungen per Mail"_s}},
          {u"Behoben"_s, {u"Die Synchronisation bricht nicht mehr ab"_s}},
          {u"Design"_s, {u"Neue Hintergründe für die Seiten"_s}}}},
        {u"1.0.30"_s, {{u"Behoben"_s, {u"Die Anmeldung hängt nicht mehr bei langsamer Verbindung"_s}}}},
        {u"1.0.29"_s,
         {{u"Nachrichten"_s, {u"Mails zeigen den Versandstatus"_s}},
          {u"Behoben"_s, {u"Doppelte Benachrichtigungen wurden entfernt"_s}}}},
        {u"1.0.28"_s,
         {{u"Abrechnung"_s, {u"Rechnungen lassen sich per Mail versenden"_s}},
          {u"Kalender & Termine"_s, {u"Wartelisten-Patienten werden für freie Termine vorgeschlagen"_s}},
          {u"Patienten"_s, {u"Patienten lassen sich aus einer Liste importieren"_s}}}},
        {u"1.0.27"_s,
         {{u"Kalender & Termine"_s, {u"Termine zeigen den Raum"_s}},
          {u"Patienten"_s, {u"Neue Patienten werden Schritt für Schritt angelegt"_s}}}},
        {u"1.0.26"_s,
         {{u"Kalender & Termine"_s, {u"Abwesenheiten der Therapeuten werden berücksichtigt"_s}},
          {u"Praxis"_s, {u"Praxisdaten lassen sich direkt bearbeiten"_s}}}},
        {u"1.0.25"_s,
         {{u"Praxis"_s, {u"Mehrere Standorte lassen sich verwalten"_s}},
          {u"Patienten"_s, {u"Kontaktdaten lassen sich direkt anrufen oder anschreiben"_s}},
          {u"Therapeuten"_s, {u"Therapeuten erhalten eigene Farben"_s}},
          {u"Anamnesebogen"_s, {u"Patienten füllen den Anamnesebogen am Tablet aus"_s}},
          {u"Abrechnung"_s, {u"Leistungen werden mit Preisen hinterlegt"_s}},
          {u"Kalender & Termine"_s, {u"Termine lassen sich als Serie planen"_s}},
          {u"Start & Synchronisation"_s, {u"Der Start zeigt den Fortschritt der Synchronisation"_s}}}},
        {u"1.0.24"_s,
         {{u"Hilfe & Hinweise"_s, {u"Die Hilfe beantwortet Fragen direkt in der App"_s}},
          {u"Schneller"_s, {u"Listen laden spürbar schneller"_s}},
          {u"Therapeuten"_s, {u"Arbeitszeiten lassen sich pro Woche planen"_s}},
          {u"Praxis"_s, {u"Die Bankverbindung erscheint auf Rechnungen"_s}},
          {u"Rechnungen"_s, {u"Rechnungen tragen eine fortlaufende Nummer"_s}},
          {u"Kalender & Termine"_s, {u"Der Kalender zeigt mehrere Therapeuten nebeneinander"_s}},
          {u"Abrechnung"_s, {u"Offene Posten werden übersichtlich gelistet"_s}},
          {u"Dokumente"_s, {u"Dokumente lassen sich dem Patienten anhängen"_s}},
          {u"Allgemein"_s, {u"Viele kleine Verbesserungen"_s}}}},
        {u"1.0.22"_s,
         {{u"Praxis & Team"_s, {u"Mitarbeiter lassen sich einladen"_s}},
          {u"Kalender & Termine"_s, {u"Termine lassen sich farbig kennzeichnen"_s}},
          {u"Patienten & Rezepte"_s, {u"Rezepte werden mit dem Patienten verknüpft"_s}},
          {u"Abrechnung"_s, {u"Erste Version der Rechnungsstellung"_s}},
          {u"Allgemein"_s, {u"Stabilität verbessert"_s}}}},
        {u"1.0.21"_s, {{u"Allgemein"_s, {u"Fehlerbehebungen beim Start"_s}}}},
        {u"1.0.20"_s, {{u"Allgemein"_s, {u"Die Anmeldung ist schneller"_s}}}},
        {u"1.0.19"_s, {{u"Allgemein"_s, {u"Die erste Version für Praxen"_s}}}},
    };
    return entries;
}

// Returns the notes after from, up to and including to, grouped by title. From 1.0.48 to 1.0.50 it
// takes the entries 1.0.50 and 1.0.49. Their nine sections become six groups: Abrechnung with
// three items, Kalender & Termine and Patienten with two each, then Praxis & Nachrichten, Praxis
// and Darstellung with one each. If from equals to, or is the newer one, nothing matches and the
// list is empty.
QList<ChangelogSection> collectSections(const QString& from, const QString& to, const QList<ChangelogEntry>& entries)
{
    // Groups stand in the order in which their titles first turn up, so with the newest entry
    // first the topics of the latest release lead.
    QList<ChangelogSection> groups;
    // The whole list is walked without an early stop, so the choice of entries does not rely on
    // sorting; only the order of the output does.
    for (const ChangelogEntry& entry : entries) {
        // The lower bound is exclusive and the upper one inclusive. From 1.0.45 to 1.0.47, the
        // entries 1.0.47 and 1.0.46 pass, 1.0.48 fails the second test, and 1.0.44 fails the
        // first.
        if (compareVersions(from, entry.version) >= 0 || compareVersions(to, entry.version) < 0)
            continue;
        for (const ChangelogSection& section : entry.sections) {
            // A linear search suffices for the handful of titles and keeps the groups in order,
            // which a map sorted by title would not. The comparison is exact, including case and
            // spaces.
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&section](const ChangelogSection& g) { return g.title == section.title; });
            if (group == groups.end()) {
                // The group starts with no items because the shared line below adds them for new
                // and existing groups alike. Copying the items here as well would list them twice.
                groups.append({section.title, {}});
                // Appending can move the list's storage and invalidates group, so the iterator is
                // fetched again and now points at the new last element.
                group = std::prev(groups.end());
            }
            // Items are added behind those of newer entries, and equal texts are not filtered out.
            // From 1.0.46 to 1.0.49, Kalender & Termine collects 1 + 1 + 2 = 4 items, beginning
            // with the one from 1.0.49.
            group->items += section.items;
        }
    }
    return groups;
}
