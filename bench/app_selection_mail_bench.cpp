// Composing the 200 personalised mails of one selection send (the practice's text, its statistics tokens
// and the patient's forms of address, escaped into HTML with the footer, plus the plain part), beside a
// plain token replacement of the same texts for the same patients in the same run. Counters (CPU time of
// this thread): milliseconds per 200 mails composed, per 200 plain replacements, and their ratio.
#include <map>
#include <vector>

#include <QString>
#include <benchmark/benchmark.h>

#include "app/data/entities/patient.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/mail/mail_composer.h"
#include "bench/app_bench_support.h"

namespace {

// Times two ways of filling the same mail for the same patients within one loop. selectedPatients
// supplies the recipients, and the subject, HTML body and token values are built once before
// timing. In an iteration the composer prepares the shared text once and then composes per
// patient, after which the plain pass copies and fills the texts per patient. Both spans add to
// running totals, which become averages after the loop.
constexpr int kRecipients = 200;

std::vector<Patient> selectedPatients()
{
    std::vector<Patient> patients;
    for (int i = 0; i < kRecipients; ++i) {
        Patient patient;
        patient.id = i + 1;
        patient.officeId = 1;
        patient.firstName = QStringLiteral("Jörg%1").arg(i);
        patient.lastName = QStringLiteral("Groß & Söhne");
        patient.gender = i % 2 ? QStringLiteral("female") : QStringLiteral("male");
        patient.email = QStringLiteral("patient%1@beispiel.de").arg(i);
        patients.push_back(patient);
    }
    return patients;
}

void BM_SelectionMailComposing(benchmark::State& state)
{
    const std::vector<Patient> patients = selectedPatients();
    MailPractice practice;
    practice.name = QStringLiteral("Praxis Muster");
    practice.footerHtml = QStringLiteral("<p>Praxis Muster<br>Hauptstr. 1, 10115 Berlin</p>");
    const QString subject = QStringLiteral("Neues aus der Praxis für {{patient_vorname}}");
    QString text;
    // Twelve copies of a line with five tokens put 60 tokens into the body.
    for (int line = 0; line < 12; ++line)
        text += QStringLiteral("{{anrede_lieb}} {{patient_vorname}}, im Zeitraum {{statistik_zeitraum}} haben "
                               "{{anzahl_auswahl}} Patienten ({{statistik_altersgruppe}}) an der Rückenschule teilgenommen.\n");
    const QString body = EmailEditorUtils::textToHtmlSource(text);
    // {{statistik_geschlecht}} occurs in neither subject nor text, so in the plain pass its
    // replacement searches the whole body and changes nothing.
    const std::map<QString, QString> values{{QStringLiteral("{{anzahl_auswahl}}"), QStringLiteral("200")},
                                            {QStringLiteral("{{statistik_zeitraum}}"), QStringLiteral("2026")},
                                            {QStringLiteral("{{statistik_altersgruppe}}"), QStringLiteral("40–60")},
                                            {QStringLiteral("{{statistik_geschlecht}}"), QStringLiteral("Alle")}};

    double composeMs = 0;
    double replaceMs = 0;
    for (auto _ : state) {
        double begin = bench::cpuMilliseconds();
        // The statistics values are the same for all recipients, so one call per iteration is
        // enough. It stays inside the timed span, because it is part of the cost of a send.
        const MailText prepared = MailComposer::prepareText(subject, body, values);
        for (const Patient& patient : patients) {
            const ComposedMail mail = MailComposer::composeText(prepared, patient, practice);
            benchmark::DoNotOptimize(mail.html.size() + mail.text.size());
        }
        composeMs += bench::cpuMilliseconds() - begin;

        begin = bench::cpuMilliseconds();
        for (const Patient& patient : patients) {
            // The copies keep the tokens in subject and body for the next patient. One patient
            // takes seven replace calls, one on the subject and six on the body, which makes 1,400
            // per iteration.
            QString filledSubject = subject;
            QString filled = body;
            filledSubject.replace(QStringLiteral("{{patient_vorname}}"), patient.firstName);
            filled.replace(QStringLiteral("{{anrede_lieb}}"), QStringLiteral("Hallo"));
            filled.replace(QStringLiteral("{{patient_vorname}}"), patient.firstName);
            for (const auto& [token, value] : values)
                filled.replace(token, value);
            benchmark::DoNotOptimize(filledSubject.size() + filled.size());
        }
        replaceMs += bench::cpuMilliseconds() - begin;
    }
    const double runs = double(state.iterations());
    // The time that Google Benchmark reports covers both passes together, so these counters are
    // what tells them apart. 300 ms composed over 10 iterations shows as 30.
    state.counters["compose_ms_per_200"] = composeMs / runs;
    state.counters["replace_ms_per_200"] = replaceMs / runs;
    state.counters["ratio"] = composeMs / replaceMs;
}
BENCHMARK(BM_SelectionMailComposing)->Unit(benchmark::kMillisecond);

} // namespace
