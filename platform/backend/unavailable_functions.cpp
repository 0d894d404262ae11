#include "platform/backend/unavailable_functions.h"

using namespace Qt::StringLiterals;

namespace {

const UnavailableFunction kUnavailableFunctions[] = {
    {"gemini_scan", "KI-Dienst"},
    {"gemini_detect_mirror", "KI-Dienst"},
    {"gemini_text", "KI-Dienst"},
    {"gemini_avatar", "KI-Dienst"},
    {"help_assistant", "KI-Dienst"},
    {"generate_chart_spec", "KI-Dienst"},
    {"analyze_anamnesis_form", "KI-Dienst"},
    {"verify_signature", "KI-Dienst"},
    {"map_patient_import_columns", "KI-Dienst"},
    {"lookup_address", "Adresssuche"},
    {"send_invoice_email", "E-Mail-Versand"},
    {"send_partial_payment_notice", "E-Mail-Versand"},
    {"send_new_appointments_email", "E-Mail-Versand"},
    {"send_prescription_scan_email", "E-Mail-Versand"},
    {"send_pending_email", "E-Mail-Versand"},
    {"retry_failed_email", "E-Mail-Versand"},
    {"send_selection_email", "E-Mail-Versand"},
    {"send_appointment_change_emails", "E-Mail-Versand"},
    {"run_mail_jobs", "E-Mail-Versand"},
    // The patient's own link leads to a questionnaire page on the public web.
    {"create_form_token", "öffentliche Fragebogen-Seite"},
    {"fetch_bank_transactions", "Bankanbindung"},
    {"disconnect_bank_account", "Bankanbindung"},
    {"connect_email_domain", "DNS-Einrichtung"},
    {"setup_email_domain_cloudflare", "DNS-Einrichtung"},
    {"verify_email_domain", "DNS-Einrichtung"},
    {"disconnect_email_domain", "DNS-Einrichtung"},
    // Flattening needs a PDF engine this backend does not have; the caller then files the original.
    {"flatten_pdf", "PDF-Verarbeitung"},
    // The therapists' calendar feeds are served by a web function outside this application.
    {"calendar_feed", "Kalender-Feed"},
};

} // namespace

std::span<const UnavailableFunction> unavailableFunctions()
{
    return kUnavailableFunctions;
}

QString notAvailableLocallyMessage(const QString& name, const QString& service)
{
    return u"Die Funktion \"%1\" ist im lokalen Betrieb nicht verfügbar: sie braucht einen externen Dienst (%2)."_s
        .arg(name, service);
}

std::optional<QString> unavailableFunctionMessage(const QString& name)
{
    for (const UnavailableFunction& function : kUnavailableFunctions) {
        if (name == QLatin1String(function.name))
            return notAvailableLocallyMessage(name, QString::fromUtf8(function.service));
    }
    return std::nullopt;
}
