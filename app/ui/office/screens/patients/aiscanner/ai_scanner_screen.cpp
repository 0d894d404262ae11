/*
 * Takes one captured picture or health card from the capture tabs, works out whose it is, and
 * replaces the screen with the matching patient, prescription or invoice page. A picture goes
 * through handleCapture, which shows it, corrects its mirroring, has it scanned and branches into
 * routePerson or routePrescription; a card goes through handleCardRead and needs no scan. The
 * matching itself is done by the functions in ai_scanner, while this class does the loading, the
 * toasts and the navigation. Since the screen can be destroyed during a co_await, each handler
 * takes a life token first and tests it before touching members again. A successful path toasts
 * first and calls leave last.
 */
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/data/services/devices/card_reader_service.h"
#include "app/data/services/devices/insured_person_data.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/prescriptions/scan/scan_data_row.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_rules.h"
#include "app/ui/office/screens/patients/capture/scanner_frame.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/images/image_fit.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"
#include "platform/time/clock.h"

using namespace Qt::StringLiterals;

namespace {

// A missing key yields an invalid QVariant and so an empty string, which findPatient treats as "no
// name" and answers with no match.
QString textOf(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

AiScannerScreen::AiScannerScreen(AiScannerDependencies dependencies, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies))
{
    setObjectName(u"AiScannerScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    column->addSpacing(72);
    lead_ = new QLabel;
    lead_->setObjectName(u"AiScannerLead"_s);
    lead_->setWordWrap(true);
    lead_->setAlignment(Qt::AlignCenter);
    lead_->setStyleSheet(u"color: %1;"_s.arg(ThemeHelpers::onPrimary().name()));
    column->addWidget(lead_);
    column->addSpacing(16);

    body_ = new QStackedWidget;
    CaptureTabsSettings capture;
    // The callbacks carry a life token because they may be called after the screen is gone; the
    // token is tested before `this` is used. The picture callback returns nothing, so the
    // coroutine is detached rather than awaited.
    capture.onImage = [this, alive = alive_.token()](QByteArray bytes) {
        if (alive)
            detach(handleCapture(std::move(bytes)));
    };
    // This callback must return a task even when the screen is gone, so it then hands back one
    // that finishes at once. The inner lambda captures nothing, so its coroutine does not depend
    // on a closure that has already been destroyed.
    capture.onCardRead = [this, alive = alive_.token()]() -> QCoro::Task<void> {
        if (!alive)
            return []() -> QCoro::Task<void> { co_return; }();
        return handleCardRead();
    };
    capture.showPrivacyNotice = true;
    capture.showUploadButton = true;
    tabs_ = new CaptureTabs(std::move(capture), d_.capture);
    body_->addWidget(tabs_);
    analysis_ = new ScannerAnalysisView(u"AiScannerAnalysis"_s, [this, alive = alive_.token()] {
        if (alive)
            toggleMirrored();
    }, 8);
    body_->addWidget(analysis_);
    // The stretch of 1 gives the body all height left over by the lead text.
    column->addWidget(body_, 1);
    lead_->setText(leadText());
}

AiScannerScreen::~AiScannerScreen() = default;

QString AiScannerScreen::leadText() const
{
    // The text follows from image_ being empty or not, so it has to be set again after each change
    // of image_, as showAnalysis does.
    return isAnalysing() ? u"Dokument wird analysiert …"_s
                         : u"Rezept, Ausweis oder Visitenkarte einlesen — fotografieren, Bild oder PDF hochladen, "
                           "scannen oder Karte ins Lesegerät stecken."_s;
}

void AiScannerScreen::toggleMirrored()
{
    // The flip concerns the display alone: image_ keeps its bytes, and the scan is sent the
    // corrected picture whatever mirrored_ says.
    mirrored_ = !mirrored_;
    static_cast<ScannerAnalysisView*>(analysis_)->setImage(image_, mirrored_);
}

void AiScannerScreen::showAnalysis(const QByteArray& bytes)
{
    // image_ must be set before leadText is asked, because isAnalysing reads it. mirrored_ is left
    // as it is, so a flip chosen while the correction runs also applies to the corrected picture.
    image_ = bytes;
    static_cast<ScannerAnalysisView*>(analysis_)->setImage(image_, mirrored_);
    body_->setCurrentWidget(analysis_);
    lead_->setText(leadText());
}

void AiScannerScreen::toastInfo(const QString& text)
{
    // Before leave has run, toastContext_ is null and the current window is used; afterwards the
    // remembered window serves. Being a QPointer, it falls back to null if that window is
    // destroyed. Without a toast service the message is dropped.
    if (d_.toasts)
        d_.toasts->logInfo(toastContext_ ? toastContext_.data() : window(), text);
}

void AiScannerScreen::toastError(const QString& text)
{
    if (d_.toasts)
        d_.toasts->logError(toastContext_ ? toastContext_.data() : window(), text);
}

void AiScannerScreen::leave(std::optional<PageRouteInfo> target)
{
    // The window is remembered while the screen is still in it; once the screen is removed,
    // window() could no longer find it.
    toastContext_ = window();
    // An injected leave replaces the router path entirely. It may destroy the screen, so nothing
    // of the screen is used after the call.
    if (d_.leave) {
        d_.leave(this, std::move(target));
        return;
    }
    AppRouter* router = AppRouter::of(this);
    if (!router)
        return;
    // The router was looked up before the pop, since the lookup starts from this screen. After the
    // pop only the local router and target are used, so the screen may already be gone when the
    // target is pushed.
    router->pop();
    if (target)
        detach(router->push(std::move(*target)));
}

QCoro::Task<void> AiScannerScreen::handleCapture(QByteArray bytes)
{
    const LifeGuard::Token alive = alive_.token();
    showAnalysis(bytes);
    // Starts as "unchanged", so without a correctMirroring function the original bytes go on to
    // the scan.
    FlippedImage corrected{bytes, false};
    if (d_.correctMirroring) {
        QCoro::Task<FlippedImage> correcting = d_.correctMirroring(bytes);
        corrected = co_await correcting;
        if (!alive)
            co_return;
    }
    // Shown again only when the correction really gave different bytes; this also updates image_,
    // from which routePrescription later takes the picture.
    if (corrected.changed && corrected.bytes != bytes)
        showAnalysis(corrected.bytes);

    AiScanResult<ScanDocumentResult> result;
    if (d_.scanDocument) {
        QCoro::Task<AiScanResult<ScanDocumentResult>> scanning = d_.scanDocument(corrected.bytes);
        result = co_await scanning;
    }
    if (!alive)
        co_return;
    // No value covers a failed scan. The backend's reason is appended when it is more than blanks,
    // otherwise the general sentence stands alone. The screen is left in either case, so the
    // analysis view does not stay up with nothing running.
    if (!result.value) {
        // The backend's own words (such as the function not being available here) say why.
        const QString reason = result.failureText.trimmed();
        toastError(reason.isEmpty() ? u"Scan fehlgeschlagen."_s : u"Scan fehlgeschlagen. "_s + reason);
        leave();
        co_return;
    }
    // The prescription test comes first, so a result that answered yes to both tests would be
    // routed as a prescription.
    if (result.value->isPrescription()) {
        co_await routePrescription(result.value->data);
        co_return;
    }
    if (result.value->isIdOrDocument()) {
        co_await routePerson(result.value->data);
        co_return;
    }
    // A scan that worked but is of neither kind ends like a failed one: an error toast, then
    // leaving without a target.
    toastError(u"Dokument konnte nicht erkannt werden."_s);
    leave();
}

// The arguments are taken by value so that they live in the coroutine's frame while the list
// loads. After the co_await no member is touched, so the life check is left to the callers.
QCoro::Task<std::optional<PatientWithDetails>> AiScannerScreen::findPatient(std::optional<QDate> birthDate,
                                                                            QString firstName, QString lastName)
{
    // Both names are required: with "Anna" and a blank last name the answer is no match, without
    // loading the patients at all. Callers then take the new-patient path.
    if (firstName.trimmed().isEmpty() || lastName.trimmed().isEmpty() || !d_.patients)
        co_return std::nullopt;
    QCoro::Task<std::vector<PatientWithDetails>> loading = d_.patients();
    const std::vector<PatientWithDetails> patients = co_await loading;
    co_return ai_scanner::findPatient(patients, birthDate, firstName, lastName);
}

QCoro::Task<void> AiScannerScreen::routePerson(QVariantMap data)
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<PatientWithDetails>> finding
        = findPatient(ai_scanner::parseScanDate(data.value(u"birth_date"_s)), textOf(data, "first_name"),
                      textOf(data, "last_name"));
    const std::optional<PatientWithDetails> patient = co_await finding;
    if (!alive)
        co_return;
    // A known patient is opened as stored and the scanned fields are not passed along; only the
    // new-patient route below carries them as a prefill.
    if (patient) {
        toastInfo(u"Patient gefunden: "_s + patient->patient.formattedName());
        leave(PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(*patient)}));
        co_return;
    }
    toastInfo(u"Neuer Patient erkannt — bitte Daten prüfen"_s);
    leave(PatientDetailRoute({.prefilledScanData = scanDataToRow(data)}));
}

QCoro::Task<void> AiScannerScreen::routePrescription(QVariantMap data)
{
    const LifeGuard::Token alive = alive_.token();
    // The picture travels inside the scan data from here on, so the routes below that take `data`
    // carry it too. An empty picture adds no key.
    if (!image_.isEmpty())
        data.insert(u"_scan_image_bytes"_s, image_);
    const std::optional<QDate> scannedDate = ai_scanner::parseScanDate(data.value(u"date"_s));
    QCoro::Task<std::optional<PatientWithDetails>> finding
        = findPatient(ai_scanner::parseScanDate(data.value(u"birth_date"_s)), textOf(data, "first_name"),
                      textOf(data, "last_name"));
    const std::optional<PatientWithDetails> patient = co_await finding;
    if (!alive)
        co_return;
    // For a new patient the prefill has two levels: the patient's own fields at the top, and the
    // complete prescription scan, picture included, nested under "_prescription_scan".
    if (!patient) {
        toastInfo(u"Rezept gefunden für neuen Patienten — bitte Stammdaten prüfen"_s);
        QVariantMap prefill = ai_scanner::patientFieldsFromPrescription(data);
        prefill.insert(u"_prescription_scan"_s, data);
        leave(PatientDetailRoute({.prefilledScanData = scanDataToRow(prefill)}));
        co_return;
    }
    const auto patientObject = std::make_shared<const PatientWithDetails>(*patient);
    const QString name = patient->patient.formattedName();
    std::vector<PrescriptionWithDetails> prescriptions;
    if (d_.prescriptions) {
        QCoro::Task<std::vector<PrescriptionWithDetails>> loading = d_.prescriptions();
        prescriptions = co_await loading;
        if (!alive)
            co_return;
    }
    // A patient without an id is looked up under -1, so the lookups below still have a number to
    // compare with.
    const qint64 patientId = patient->patient.id.value_or(-1);
    // The order decides the target: a prescription of the scanned day wins over a placeholder, and
    // a new one is opened only when neither exists. For a scan of 03.05.2024, a prescription of
    // that day is opened even if an undated placeholder stands earlier in the list. A blank or
    // unreadable date skips both lookups.
    if (scannedDate) {
        const std::vector<PrescriptionWithDetails> sameDay
            = ai_scanner::sameDayPrescriptions(prescriptions, patientId, *scannedDate);
        if (!sameDay.empty()) {
            toastInfo(u"Bestehendes Rezept für "_s + name + u" gefunden"_s);
            // The list comes newest first, so front() is the latest of that day. It is opened with
            // the scan data beside the stored prescription, and carryoverFromScan is set on this
            // route alone.
            leave(PrescriptionDetailRoute({
                .patient = patientObject,
                .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(sameDay.front()),
                .prefilledScanData = data,
                .carryoverFromScan = true,
            }));
            co_return;
        }
    }
    // Without a scanned date there is no day to place the scan in.
    const std::optional<PrescriptionWithDetails> placeholder
        = scannedDate ? ai_scanner::placeholderPrescription(prescriptions, patientId, *scannedDate) : std::nullopt;
    if (placeholder) {
        toastInfo(u"Vorhandenes Rezept für "_s + name + u" gefunden"_s);
        co_await navigateForExistingPrescription(*patient, *placeholder);
        co_return;
    }
    toastInfo(u"Neues Rezept für "_s + name + u" — bitte Daten prüfen"_s);
    leave(PrescriptionDetailRoute({.patient = patientObject, .prefilledScanData = data}));
}

// Loads both lists itself, one after the other, with a life check after each. A loader that is not
// set leaves its list empty, and the route is then chosen from what there is.
QCoro::Task<void> AiScannerScreen::navigateForExistingPrescription(PatientWithDetails patient,
                                                                   PrescriptionWithDetails prescription)
{
    const LifeGuard::Token alive = alive_.token();
    std::vector<PrescriptionWithDetails> prescriptions;
    std::vector<Invoice> invoices;
    if (d_.prescriptions) {
        QCoro::Task<std::vector<PrescriptionWithDetails>> loading = d_.prescriptions();
        prescriptions = co_await loading;
        if (!alive)
            co_return;
    }
    if (d_.invoices) {
        QCoro::Task<std::vector<Invoice>> loading = d_.invoices();
        invoices = co_await loading;
        if (!alive)
            co_return;
    }
    const Clock& clock = d_.clock ? *d_.clock : Clock::system();
    leave(ai_scanner::routeForExistingPrescription(prescriptions, invoices, patient, prescription, clock));
}

QCoro::Task<void> AiScannerScreen::handleCardRead()
{
    const LifeGuard::Token alive = alive_.token();
    std::exception_ptr failure;
    std::optional<InsuredPersonData> card;
    try {
        // A missing reader is thrown as an exception so that it takes the same path as a reader
        // that fails.
        if (!d_.readCard)
            throw CardReaderException(CardReaderError::unsupportedPlatform);
        QCoro::Task<InsuredPersonData> reading = d_.readCard();
        card = co_await reading;
    } catch (...) {
        // The exception is kept rather than handled here, so the one life check below covers
        // success and failure before any toast.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // Unlike a failed scan, a failed card read does not leave: the tabs stay up and the user can
    // try again or take a picture.
    if (failure) {
        // Logs "Kartenleser: …" and names the card's failure, or the general text for any other error.
        toastError(cardReaderFailureMessage(failure));
        co_return;
    }
    // Names absent from the card become empty strings, which findPatient answers with no match;
    // the card then prefills a new record.
    QCoro::Task<std::optional<PatientWithDetails>> finding
        = findPatient(card->birthDate, card->firstName.value_or(QString()), card->lastName.value_or(QString()));
    const std::optional<PatientWithDetails> patient = co_await finding;
    if (!alive)
        co_return;
    if (patient) {
        toastInfo(u"Patient gefunden: "_s + patient->patient.formattedName());
        leave(PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(*patient)}));
        co_return;
    }
    toastInfo(u"Karte gelesen: "_s + card->fullName() + u" — bitte Daten prüfen"_s);
    leave(PatientDetailRoute({.prefilledScanData = ai_scanner::cardPrefill(*card)}));
}

QWidget* wrapAiScannerScreen(AiScannerScreen* screen)
{
    DetailScreenOptions options;
    options.scrollable = false;
    options.backgroundIllustration = false;
    options.pageColor = ThemeHelpers::secondaryColor();
    return new DetailScreen(u"ai_scanner"_s, u"KI-Scanner"_s, screen, std::move(options));
}
