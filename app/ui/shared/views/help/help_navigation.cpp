/*
 * Maps route names to German labels and help-chat navigation keys to routes. A label comes from a
 * lookup table, with a shortened or unchanged name as fallback. A key is split at its colons: the
 * first part picks the area's route, the second names a tab. Following a key resolves the area
 * first, then settles the tab request, and only then calls the caller's navigation function, so
 * the request is already in place when navigation starts.
 */
#include "app/ui/shared/views/help/help_navigation.h"

#include <QHash>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/main/help_tab_request.h"

using namespace Qt::StringLiterals;

namespace {

// The hash is a function-local static: built on the first call and shared by later ones. Returning
// a reference lets callers compare iterators taken in separate calls, since they belong to the
// same container.
const QHash<QString, QString>& screenLabels()
{
    static const QHash<QString, QString> labels{
        {u"MainScaffold"_s, u"Hauptansicht"_s},
        {u"CalendarRoute"_s, u"Kalender / Termine"_s},
        {u"AppointmentDetailRoute"_s, u"Termin-Detail"_s},
        {u"AddAppointmentFinderRoute"_s, u"Termin-Finder (Termin anlegen)"_s},
        {u"AppointmentsWithoutPrescriptionRoute"_s, u"Termine ohne Rezept"_s},
        {u"PatientsRoute"_s, u"Patienten"_s},
        {u"PatientDetailRoute"_s, u"Patient-Detail"_s},
        {u"PatientSelectionRoute"_s, u"Patientenauswahl"_s},
        {u"PatientDocumentsRoute"_s, u"Patientendokumente"_s},
        {u"PatientImageViewerRoute"_s, u"Bildansicht"_s},
        {u"PatientAnamneseRoute"_s, u"Anamnese"_s},
        {u"PatientFormOverviewRoute"_s, u"Fragebogen-Übersicht"_s},
        {u"PatientQuestionnaireRoute"_s, u"Fragebogen"_s},
        {u"PatientQuestionnaireCompleteRoute"_s, u"Fragebogen abgeschlossen"_s},
        {u"ComplaintsRoute"_s, u"Beschwerden"_s},
        {u"CreateComplaintRoute"_s, u"Beschwerde erstellen"_s},
        {u"BodyMapRoute"_s, u"Body-Map (Schmerzbereiche)"_s},
        {u"PrescriptionDetailRoute"_s, u"Rezept-Detail"_s},
        {u"TherapistsRoute"_s, u"Therapeuten"_s},
        {u"TherapistDetailRoute"_s, u"Therapeut-Detail"_s},
        {u"InvoiceRoute"_s, u"Abrechnung"_s},
        {u"InvoiceDetailRoute"_s, u"Rechnungsdetail"_s},
        {u"InvoiceEditorRoute"_s, u"Rechnung bearbeiten"_s},
        {u"BankTransactionDetailRoute"_s, u"Kontoeingang-Detail"_s},
        {u"BankApiDebugRoute"_s, u"Bank-API (Debug)"_s},
        {u"StatisticsRoute"_s, u"Statistik"_s},
        {u"OfficeRoute"_s, u"Praxis-Einstellungen"_s},
        {u"OfficeDetailRoute"_s, u"Praxis-Details"_s},
        {u"AddOrUpdateTreatmentRoute"_s, u"Behandlung anlegen/bearbeiten"_s},
        {u"ServiceBlockEditorRoute"_s, u"Leistungsblock bearbeiten"_s},
        {u"CommunicationRoute"_s, u"Nachrichten"_s},
        {u"EmailTemplateDetailRoute"_s, u"E-Mail-Vorlage"_s},
        {u"ProfileRoute"_s, u"Profil"_s},
        {u"PrivacyRoute"_s, u"Datenschutz"_s},
        {u"ReportRoute"_s, u"Bericht"_s},
        {u"PdfViewerRoute"_s, u"PDF-Ansicht"_s},
        {u"LicensesRoute"_s, u"Lizenzen"_s},
        {u"LicenseRoute"_s, u"Lizenz"_s},
        {u"LoginRoute"_s, u"Anmeldung"_s},
        {u"NoOfficeRoute"_s, u"Keine Praxis"_s},
    };
    return labels;
}

// Without a colon, section(0, 0) returns the whole text, so " Termine " and "termine:heute" both
// yield "termine". An empty key yields an empty string, which matches no area.
QString areaOf(const QString& key)
{
    return key.section(u':', 0, 0).trimmed().toLower();
}

} // namespace

QString screenLabelForRoute(const QString& routeName)
{
    // The lookup is exact and case-sensitive; constFind neither inserts a missing name nor needs a
    // second lookup for the value.
    const auto found = screenLabels().constFind(routeName);
    if (found != screenLabels().cend())
        return *found;
    // 5 is the length of "Route": a name such as "FooRoute", absent from the table, becomes "Foo".
    if (routeName.endsWith(u"Route"_s))
        return routeName.chopped(5);
    return routeName;
}

std::optional<PageRouteInfo> routeForHelpNavKey(const QString& key)
{
    // The key is already lower-cased here, so an area added below must be spelled in lower case to
    // match.
    const QString area = areaOf(key);
    if (area == u"termine")
        return CalendarRoute();
    if (area == u"patienten")
        return PatientsRoute();
    if (area == u"therapeuten")
        return TherapistsRoute();
    if (area == u"abrechnung")
        return InvoiceRoute();
    if (area == u"statistik")
        return StatisticsRoute();
    if (area == u"praxis")
        return OfficeRoute();
    if (area == u"nachrichten")
        return CommunicationRoute();
    if (area == u"leistungen")
        return LeistungenRoute();
    if (area == u"profil")
        return ProfileRoute();
    return std::nullopt;
}

void followHelpNavKey(const QString& key, const std::function<void(const PageRouteInfo&)>& navigate)
{
    // An unknown area returns before the tab request is touched, so a request already pending
    // stays as it was.
    const std::optional<PageRouteInfo> route = routeForHelpNavKey(key);
    if (!route)
        return;
    // "nachrichten:einstellungen:x" gives three parts, of which the third is ignored.
    // "nachrichten" and "nachrichten:" both end with an empty tab and so take the clearing branch.
    const QStringList parts = key.split(u':');
    const QString tab = parts.size() > 1 ? parts[1].trimmed().toLower() : QString();
    if (!tab.isEmpty())
        HelpTabRequest::request(areaOf(key), tab);
    else
        HelpTabRequest::clear();
    // Calling an empty std::function would throw. Without a callback, the tab request has still
    // been set or cleared.
    if (navigate)
        navigate(*route);
}
