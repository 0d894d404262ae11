// The AI scanner: which stored patient a scanned person is, which prescription a scanned form goes to
// and where the user lands; and the screen over the embedded backend, with server functions the test
// registers in place of the outside AI service.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "app/data/services/devices/card_reader_service.h"
#include "app/data/services/devices/insured_person_data.h"
#include "app/data/services/prescriptions/scan/scan_data_row.h"
#include "app/data/services/prescriptions/scan/scan_document_helper.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_rules.h"
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_screen.h"
#include "backend/local_backend.h"
#include "platform/time/clock.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/ocr_page.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Checks the scanner's matching and routing rules on small tables of stored rows, then runs the
// whole screen against them. The row helpers set only the fields a rule looks at and leave the
// others at their defaults. For the screen, a ScannerWorld holds the stored rows, the card in the
// reader and the scan answer; build() wires them into the screen, and a capture or card read then
// runs to its end. The outcome is read from the recorded toasts, the number of times the screen
// asked to leave and the route it asked for.
PatientWithDetails patient(qint64 id, const QString& first, const QString& last, std::optional<QDate> birth = std::nullopt)
{
    PatientWithDetails row;
    row.patient.id = id;
    row.patient.firstName = first;
    row.patient.lastName = last;
    if (birth)
        row.patient.birthDate = DateTime::local(birth->year(), birth->month(), birth->day());
    return row;
}

// The creation day lies in January 2024 and is independent of the prescription's own date, so
// tests can set the order of creation for rows of the same day. Without a date the row counts as
// undated.
PrescriptionWithDetails prescription(qint64 id, qint64 patientId, std::optional<QDate> date, int createdDay = 1)
{
    PrescriptionWithDetails row;
    row.prescription.id = id;
    row.prescription.patientId = patientId;
    row.prescription.createdAt = DateTime::local(2024, 1, createdDay);
    if (date)
        row.prescription.date = DateTime::local(date->year(), date->month(), date->day());
    return row;
}

// Turns "nobody found" into an empty id, so hits and misses can be compared with the same expected
// value.
std::optional<qint64> idOf(const std::optional<PatientWithDetails>& found)
{
    return found ? found->patient.id : std::nullopt;
}

const QDate kBirth(1980, 4, 15);
const QDate kDay(2024, 3, 5);

} // namespace

TEST(AiScannerRules, ScanDatesAreIsoOrStrictlyDayMonthYear)
{
    // Day and month need two digits and the year four, so "15.4.80" is refused and no century is
    // assumed. Month 13 is refused too, not rolled over into the next year. An ISO text with a
    // time part gives its date.
    const struct {
        QVariant value;
        std::optional<QDate> expected;
    } cases[] = {
        {QVariant(), std::nullopt},
        {u"  "_s, std::nullopt},
        {u"1980-04-15"_s, kBirth},
        {u"15.04.1980"_s, kBirth},
        {u"15.4.80"_s, std::nullopt},
        {u"1980-13-40"_s, std::nullopt},
        {u"1980-04-15T00:00:00.000"_s, kBirth},
        {u"gestern"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ai_scanner::parseScanDate(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(AiScannerRules, APersonIsFoundStrictlyFirstThenLeniently)
{
    // The order of the stored rows matters in two cases. For the namesakes, patient 1 has no birth
    // date and would pass the lenient comparison, yet patient 2 wins: all rows are tried strictly
    // before any is tried leniently. For "Anna Maria", patient 1 would fit by the first word
    // alone, but patient 2 fits the whole name and goes first. Lenient means that the stored birth
    // date may be missing; a stored date that differs, or that the scan cannot confirm, rules the
    // row out.
    const struct {
        const char* what;
        std::vector<PatientWithDetails> stored;
        std::optional<QDate> birth;
        QString first;
        QString last;
        std::optional<qint64> expected;
    } cases[] = {
        {"same names and day, any case and blanks", {patient(1, u"Anna"_s, u"Berg"_s, kBirth)}, kBirth, u" anna "_s, u"BERG"_s, 1},
        {"stored birth date missing: lenient", {patient(1, u"Anna"_s, u"Berg"_s)}, kBirth, u"Anna"_s, u"Berg"_s, 1},
        {"other stored birth date", {patient(1, u"Anna"_s, u"Berg"_s, QDate(1981, 1, 1))}, kBirth, u"Anna"_s, u"Berg"_s, std::nullopt},
        {"stored birth date but none scanned", {patient(1, u"Anna"_s, u"Berg"_s, kBirth)}, std::nullopt, u"Anna"_s, u"Berg"_s, std::nullopt},
        {"namesakes: the one with the birth date, though second",
         {patient(1, u"Anna"_s, u"Berg"_s), patient(2, u"Anna"_s, u"Berg"_s, kBirth)}, kBirth, u"Anna"_s, u"Berg"_s, 2},
        {"two given names, stored with the first", {patient(1, u"Anna"_s, u"Berg"_s, kBirth)}, kBirth, u"Anna Maria"_s, u"Berg"_s, 1},
        {"the whole first name before its first word",
         {patient(1, u"Anna"_s, u"Berg"_s, kBirth), patient(2, u"Anna Maria"_s, u"Berg"_s, kBirth)}, kBirth, u"Anna Maria"_s, u"Berg"_s, 2},
        {"empty last name", {patient(1, u"Anna"_s, u""_s)}, std::nullopt, u"Anna"_s, u""_s, std::nullopt},
        {"unknown", {patient(1, u"Anna"_s, u"Berg"_s, kBirth)}, kBirth, u"Bea"_s, u"Berg"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idOf(ai_scanner::findPatient(c.stored, c.birth, c.first, c.last)), c.expected) << c.what;
}

TEST(AiScannerRules, AScannedFormFindsTheSameDayOrAnOpenPlaceholder)
{
    // Rows 1 and 2 fit both patient and day and differ only in creation day, 1 and 3, which gives
    // the order 2, 1. Row 3 belongs to another patient and row 4 is dated a day later.
    std::vector<PrescriptionWithDetails> rows{
        prescription(1, 7, kDay, 1),
        prescription(2, 7, kDay, 3),
        prescription(3, 8, kDay),
        prescription(4, 7, QDate(2024, 3, 6)),
    };
    std::vector<qint64> sameDay;
    for (const PrescriptionWithDetails& row : ai_scanner::sameDayPrescriptions(rows, 7, kDay))
        sameDay.push_back(*row.prescription.id);
    EXPECT_EQ(sameDay, (std::vector<qint64>{2, 1})) << "newest first, only this patient's";

    // Each of these rows is ruled out as a placeholder for a single reason: it already has a scan
    // image, is of type orphan, is deleted, or is dated on another day.
    PrescriptionWithDetails scanned = prescription(10, 7, std::nullopt);
    scanned.prescription.scanImagePath = u"scans/a.jpg"_s;
    PrescriptionWithDetails orphan = prescription(11, 7, std::nullopt);
    orphan.prescription.type = u"orphan"_s;
    PrescriptionWithDetails deleted = prescription(12, 7, std::nullopt);
    deleted.prescription.deleted = true;
    const PrescriptionWithDetails otherDay = prescription(13, 7, QDate(2024, 2, 1));
    const PrescriptionWithDetails undated = prescription(14, 7, std::nullopt);
    const PrescriptionWithDetails dated = prescription(15, 7, kDay);
    const auto placeholder = [](std::vector<PrescriptionWithDetails> list) -> std::optional<qint64> {
        const auto found = ai_scanner::placeholderPrescription(list, 7, kDay);
        return found ? found->prescription.id : std::nullopt;
    };
    // An undated row and one of the same day are equally acceptable, and the first in the list
    // wins. Here 14 stands before 15; in the next check the order is reversed and so is the
    // result.
    EXPECT_EQ(placeholder({scanned, orphan, deleted, otherDay, undated, dated}), 14);
    EXPECT_EQ(placeholder({dated, undated}), 15);
    EXPECT_EQ(placeholder({scanned, orphan, deleted, otherDay}), std::nullopt);
}

TEST(AiScannerRules, AnExistingPrescriptionLeadsToItsInvoiceOrToItself)
{
    const FakeClock clock;
    const PatientWithDetails anna = patient(7, u"Anna"_s, u"Berg"_s);
    PrescriptionWithDetails billable = prescription(1, 7, kDay);
    billable.prescription.manuallyBillable = true;
    const PrescriptionWithDetails open = prescription(2, 7, kDay);
    // Every invoice made here belongs to prescription 2, the one called open, so only status and
    // deletion decide between them.
    const auto invoice = [](qint64 id, QString status, bool deleted = false) {
        Invoice row;
        row.id = id;
        row.prescriptionId = 2;
        row.patientId = 7;
        row.status = std::move(status);
        row.deleted = deleted;
        return row;
    };

    // A manually billable prescription without an invoice goes straight to the invoice editor. The
    // route name is asserted first, because the arguments are then read without a null check.
    const PageRouteInfo editor = ai_scanner::routeForExistingPrescription({billable}, {}, anna, billable, clock);
    ASSERT_EQ(editor.name, InvoiceEditorRoute::kName);
    EXPECT_EQ(editor.argsAs<InvoiceEditorRouteArgs>()->prescriptionId, 1);

    // Of three invoices for the same prescription, the draft is passed over, the paid one with id
    // 31 is deleted, and 32 is chosen. Its status " Paid " shows that blanks and case are ignored
    // in the comparison.
    const PageRouteInfo paid = ai_scanner::routeForExistingPrescription(
        {open}, {invoice(30, u"draft"_s), invoice(31, u"paid"_s, true), invoice(32, u" Paid "_s)}, anna, open, clock);
    ASSERT_EQ(paid.name, InvoiceDetailRoute::kName);
    EXPECT_EQ(paid.argsAs<InvoiceDetailRouteArgs>()->invoiceId, 32);

    const PageRouteInfo itself = ai_scanner::routeForExistingPrescription({open}, {}, anna, open, clock);
    ASSERT_EQ(itself.name, PrescriptionDetailRoute::kName);
    const auto* args = itself.argsAs<PrescriptionDetailRouteArgs>();
    EXPECT_EQ(args->prescriptionWithDetails->prescription.id, 2);
    EXPECT_FALSE(args->prefilledScanData) << "opened as it is";
}

TEST(AiScannerRules, PrefillMapsForANewPatient)
{
    // Keys starting with patient_ lose that prefix and win over a plain key of the same name,
    // which on a form can hold the practice's address. The number 80331 comes out as text, and the
    // doctor's fields are left out.
    const QVariantMap fields = ai_scanner::patientFieldsFromPrescription(QVariantMap{
        {u"first_name"_s, u"Anna"_s}, {u"patient_street"_s, u"Hauptstr."_s}, {u"patient_zip_code"_s, 80331},
        {u"street"_s, u"Praxisweg"_s}, {u"doctor_lanr"_s, u"123456789"_s}});
    EXPECT_EQ(fields.value(u"first_name"_s), u"Anna"_s);
    EXPECT_EQ(fields.value(u"last_name"_s), u""_s) << "absent → empty";
    EXPECT_EQ(fields.value(u"street"_s), u"Hauptstr."_s) << "the patient's, not the practice's";
    EXPECT_EQ(fields.value(u"zip_code"_s), u"80331"_s);
    EXPECT_FALSE(fields.contains(u"doctor_lanr"_s));

    InsuredPersonData card;
    card.firstName = u"Jonas"_s;
    card.birthDate = QDate(1990, 2, 3);
    card.city = u"Köln"_s;
    card.insurerName = u"AOK Rheinland"_s;
    card.insuranceNumber = u"A123456789"_s;
    const Row prefill = ai_scanner::cardPrefill(card);
    EXPECT_EQ(prefill["birth_date"], "1990-02-03");
    // The test sets no insurance type on the card; the prefill supplies this value itself.
    EXPECT_EQ(prefill["insurance_type"], "gesetzlich");
    EXPECT_EQ(prefill["insurance_company"], "AOK Rheinland");
    EXPECT_EQ(prefill["insurance_number"], "A123456789");
    EXPECT_EQ(prefill["last_name"], "");
    EXPECT_EQ(prefill["city"], "Köln");
    // A missing birth date leaves its key out altogether, while a missing last name is written as
    // an empty text. Readers of the prefill must allow for both.
    card.birthDate.reset();
    EXPECT_FALSE(ai_scanner::cardPrefill(card).contains("birth_date"));
}

TEST(AiScannerRules, TheScannedImageSurvivesTheNewPatientRecord)
{
    // The length is given because the data contains a zero byte, where a plain C string would end.
    // The bytes are also not valid UTF-8, so carrying them as ordinary text would damage them.
    const QByteArray image("\x89PNG\r\n\x00\xff", 8);
    const QVariantMap scan{{u"date"_s, u"2024-03-05"_s}, {u"_scan_image_bytes"_s, image}};
    const Row row = scanDataToRow(QVariantMap{{u"first_name"_s, u"Anna"_s}, {u"_prescription_scan"_s, scan}});
    EXPECT_EQ(row["first_name"], "Anna");
    ASSERT_TRUE(row["_prescription_scan"].is_object());
    // The image has to be read back through scanDataFromRow, the counterpart of scanDataToRow; the
    // nested map was turned into an object on the way.
    const QVariantMap back = scanDataFromRow(row["_prescription_scan"]);
    EXPECT_EQ(back.value(u"_scan_image_bytes"_s).toByteArray(), image);
    EXPECT_EQ(back.value(u"date"_s), u"2024-03-05"_s);
}

namespace {

// An empty card stands for a reader with nothing inserted. The exception is thrown inside the
// coroutine, so it reaches the caller when the task is awaited, not when it is created.
class ListedCardReader final : public CardReaderService {
public:
    std::optional<InsuredPersonData> card;
    QCoro::Task<QStringList> listReaders() override { co_return QStringList{u"Lesegerät"_s}; }
    QCoro::Task<InsuredPersonData> readInsuranceCard() override
    {
        if (!card)
            throw CardReaderException(CardReaderError::noCard);
        co_return *card;
    }
};

// A free function that takes the pointer by value, so the coroutine itself keeps the reader alive
// until the read is done. A coroutine lambda would reach its captures through the lambda object,
// which may be gone by then.
QCoro::Task<InsuredPersonData> readFrom(std::shared_ptr<ListedCardReader> reader)
{
    co_return co_await reader->readInsuranceCard();
}

// The rows are handed over by value and live in the coroutine, so the result is a snapshot from
// the moment of the call, whatever happens to the source list afterwards.
template<class T>
QCoro::Task<std::vector<T>> rowsOf(std::vector<T> rows)
{
    co_return rows;
}

// The screen holds a plain pointer to the clock and callbacks that point back to this world. It is
// declared after the members they use, so it is destroyed before them, and a world must not be
// copied or moved once it is built.
struct ScannerWorld {
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>();
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<ListedCardReader> cards = std::make_shared<ListedCardReader>();
    FakeClock clock;
    std::vector<PatientWithDetails> patients;
    std::vector<PrescriptionWithDetails> prescriptions;
    std::vector<Invoice> invoices;
    int leaves = 0;
    // The last route asked for. Empty after a leave means that the screen closed without a
    // destination, so it is read together with the count.
    std::optional<PageRouteInfo> target;
    std::unique_ptr<AiScannerScreen> screen;
    QByteArray captured;

    // The callbacks for patients, prescriptions and invoices read the world's lists when they are
    // called, so rows may still change after build(). Both scan helpers share the one backend,
    // which is where answerScan() registers its function.
    void build()
    {
        AiScannerDependencies d;
        d.capture.listCameras = [] { return QStringList(); };
        d.capture.toasts = toasts;
        // The lambda owns its helper through a shared pointer. That keeps it alive for as long as
        // the screen holds the callback and lets the callback be copied.
        d.correctMirroring = [helper = std::make_shared<ScanOrientationHelper>(backend)](QByteArray bytes) {
            return helper->correctMirroring(std::move(bytes));
        };
        d.scanDocument = [helper = std::make_shared<ScanDocumentHelper>(backend)](QByteArray bytes) {
            return helper->scan(std::move(bytes));
        };
        d.readCard = [reader = cards] { return readFrom(reader); };
        d.patients = [this] { return rowsOf(patients); };
        d.prescriptions = [this] { return rowsOf(prescriptions); };
        d.invoices = [this] { return rowsOf(invoices); };
        d.toasts = toasts;
        d.clock = &clock;
        // Leaving is only recorded and the screen object stays usable, so one test can run several
        // reads in a row and look at the screen's state afterwards.
        d.leave = [this](QWidget*, std::optional<PageRouteInfo> route) {
            ++leaves;
            target = std::move(route);
        };
        screen = std::make_unique<AiScannerScreen>(std::move(d));
    }

    // The data is copied into the handler and returned for any request, wrapped in the ok and data
    // fields of a successful answer. What the image shows therefore has no influence on the
    // result.
    void answerScan(Row data)
    {
        backend->registerServerFunction(u"gemini_scan"_s, [data](FunctionContext&, const Row&) {
            return FunctionResponse{200, Row{{"ok", true}, {"data", data}}};
        });
    }

    // Waits until the screen has dealt with the capture completely, so toasts, leaves and target
    // are final on return. The encoded bytes are kept for comparison with what the screen holds.
    void capture()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        captured = lumrik::test::encoded(image, "PNG");
        QCoro::waitFor(screen->handleCapture(captured));
    }
};

} // namespace

TEST(AiScannerScreen, ACapturedDocumentLeadsToThePatientOrTheRightPrescription)
{
    const PatientWithDetails anna = patient(7, u"Anna"_s, u"Berg"_s, kBirth);
    // Undated and manually billable: the form may go into it, and the way then leads on to the
    // invoice editor instead of the prescription.
    PrescriptionWithDetails placeholder = prescription(21, 7, std::nullopt);
    placeholder.prescription.manuallyBillable = true;
    // The person's birth date is written day first and the form's in ISO, while the form's own
    // date is day first again. Both spellings have to lead to the same stored patient.
    const Row person{{"type", "id_or_document"}, {"first_name", "Anna"}, {"last_name", "Berg"}, {"birth_date", "15.04.1980"}};
    const Row form{{"type", "prescription"}, {"first_name", "Anna"}, {"last_name", "Berg"}, {"birth_date", "1980-04-15"},
                   {"date", "05.03.2024"}, {"patient_city", "Bonn"}};
    Row stranger = form;
    stranger["first_name"] = "Bea";
    const struct {
        const char* what;
        Row scan;
        std::vector<PrescriptionWithDetails> prescriptions;
        QString toast;
        QString route;
    } cases[] = {
        {"known person", person, {}, u"info: Patient gefunden: "_s + anna.patient.formattedName(), PatientDetailRoute::kName},
        {"unknown person", Row{{"type", "id_or_document"}, {"first_name", "Bea"}, {"last_name", "Berg"}}, {},
         u"info: Neuer Patient erkannt — bitte Daten prüfen"_s, PatientDetailRoute::kName},
        {"form of an unknown patient", stranger, {}, u"info: Rezept gefunden für neuen Patienten — bitte Stammdaten prüfen"_s,
         PatientDetailRoute::kName},
        {"form scanned twice on a day", form, {prescription(20, 7, kDay)},
         u"info: Bestehendes Rezept für "_s + anna.patient.formattedName() + u" gefunden"_s, PrescriptionDetailRoute::kName},
        {"form into a billable placeholder", form, {placeholder},
         u"info: Vorhandenes Rezept für "_s + anna.patient.formattedName() + u" gefunden"_s, InvoiceEditorRoute::kName},
        {"new form", form, {}, u"info: Neues Rezept für "_s + anna.patient.formattedName() + u" — bitte Daten prüfen"_s,
         PrescriptionDetailRoute::kName},
        {"unknown kind", Row{{"type", "receipt"}}, {}, u"error: Dokument konnte nicht erkannt werden."_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScannerWorld world;
        // A namesake with another birth date stands first. The stored prescriptions belong to
        // patient 7, so choosing patient 3 would miss them and announce a new prescription
        // instead.
        world.patients = {patient(3, u"Anna"_s, u"Berg"_s, QDate(1970, 1, 1)), anna};
        world.prescriptions = c.prescriptions;
        world.answerScan(c.scan);
        world.build();
        world.capture();
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{c.toast});
        EXPECT_EQ(world.leaves, 1) << "the screen closes";
        // An unrecognised document still closes the screen, but with no target; the empty name
        // stands for that.
        EXPECT_EQ(world.target ? world.target->name : QString(), c.route);
    }
}

TEST(AiScannerScreen, TheTargetCarriesTheScan)
{
    ScannerWorld world;
    world.patients = {patient(7, u"Anna"_s, u"Berg"_s, kBirth)};
    world.prescriptions = {prescription(20, 7, kDay)};
    world.answerScan(Row{{"type", "prescription"}, {"first_name", "Anna"}, {"last_name", "Berg"},
                         {"birth_date", "1980-04-15"}, {"date", "2024-03-05"}});
    world.build();
    world.capture();
    ASSERT_TRUE(world.target);
    const auto* existing = world.target->argsAs<PrescriptionDetailRouteArgs>();
    ASSERT_NE(existing, nullptr);
    // An existing prescription reached by a scan carries the scanned data along, unlike one that
    // is simply opened, where the prefill stays empty.
    EXPECT_TRUE(existing->carryoverFromScan);
    EXPECT_EQ(existing->prescriptionWithDetails->prescription.id, 20);
    ASSERT_TRUE(existing->prefilledScanData);
    EXPECT_FALSE(existing->prefilledScanData->value(u"_scan_image_bytes"_s).toByteArray().isEmpty())
        << "the captured image goes with the form";

    // No patients are stored here, so the form must lead to a new record.
    ScannerWorld unknown;
    unknown.answerScan(Row{{"type", "prescription"}, {"first_name", "Bea"}, {"last_name", "Berg"},
                           {"patient_zip_code", "53111"}, {"insurance_company", "AOK"}});
    unknown.build();
    unknown.capture();
    ASSERT_TRUE(unknown.target);
    const auto* record = unknown.target->argsAs<PatientDetailRouteArgs>();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->prefilledScanData);
    const Row& prefill = *record->prefilledScanData;
    // The scan arrives twice: as fields for the patient, where patient_zip_code has become
    // zip_code, and untouched under _prescription_scan, where the original key and the image
    // remain for the prescription.
    EXPECT_EQ(prefill["zip_code"], "53111");
    EXPECT_EQ(prefill["insurance_company"], "AOK");
    ASSERT_TRUE(prefill["_prescription_scan"].is_object());
    EXPECT_EQ(prefill["_prescription_scan"]["patient_zip_code"], "53111");
    EXPECT_FALSE(scanDataFromRow(prefill["_prescription_scan"]).value(u"_scan_image_bytes"_s).toByteArray().isEmpty());
}

TEST(AiScannerScreen, AsShippedTheScanFailsAndTheScreenCloses)
{
    ScannerWorld world;
    // Nothing is registered for the scan, so the backend's own refusal becomes part of the error
    // toast. The screen leaves once, without a route.
    world.build();
    world.capture();
    ASSERT_EQ(world.toasts->shown.size(), 1u);
    EXPECT_TRUE(world.toasts->shown.front().startsWith(u"error: Scan fehlgeschlagen. "_s)) << world.toasts->shown.front().toStdString();
    EXPECT_TRUE(world.toasts->shown.front().contains(u"im lokalen Betrieb nicht verfügbar"_s)) << world.toasts->shown.front().toStdString();
    EXPECT_EQ(world.leaves, 1);
    EXPECT_FALSE(world.target);
}

TEST(AiScannerScreen, AHealthCardOpensThePatientOrANewRecordAndAFailedReadKeepsTheScreen)
{
    ScannerWorld world;
    world.patients = {patient(7, u"Anna"_s, u"Berg"_s, kBirth)};
    world.build();
    // The reader is still empty and throws. The screen turns that into an error toast and does not
    // leave, whereas a failed document scan closes it.
    QCoro::waitFor(world.screen->handleCardRead());
    EXPECT_EQ(world.leaves, 0) << "no card: the screen stays";
    ASSERT_EQ(world.toasts->shown.size(), 1u);
    EXPECT_TRUE(world.toasts->shown.front().startsWith(u"error: "_s));

    InsuredPersonData card;
    card.firstName = u"Anna"_s;
    card.lastName = u"Berg"_s;
    card.birthDate = kBirth;
    // The reader is shared with the screen, so a card put in after build() is seen by the next
    // read.
    world.cards->card = card;
    QCoro::waitFor(world.screen->handleCardRead());
    ASSERT_TRUE(world.target);
    EXPECT_EQ(world.toasts->shown.back(), u"info: Patient gefunden: "_s + world.patients.front().patient.formattedName());
    EXPECT_EQ(world.target->argsAs<PatientDetailRouteArgs>()->patientWithDetails->patient.id, 7);

    // Only the first name changes and the birth date stays, which is enough for the stored patient
    // not to match. The reader holds its own copy, so the changed card has to be assigned again.
    card.firstName = u"Jonas"_s;
    card.street = u"Ringstr."_s;
    card.insurerName = u"AOK"_s;
    world.cards->card = card;
    QCoro::waitFor(world.screen->handleCardRead());
    EXPECT_EQ(world.toasts->shown.back(), u"info: Karte gelesen: "_s + card.fullName() + u" — bitte Daten prüfen"_s);
    const Row prefill = world.target->argsAs<PatientDetailRouteArgs>()->prefilledScanData.value_or(Row());
    EXPECT_EQ(prefill["insurance_type"], "gesetzlich");
    EXPECT_EQ(prefill["birth_date"], "1980-04-15");
    EXPECT_EQ(prefill["street"], "Ringstr.");
}

TEST(AiScannerScreen, TheCaptureIsShownWhileAnalysedAndMirroringTurnsOnlyThePreview)
{
    ScannerWorld world;
    world.build();
    EXPECT_EQ(world.screen->leadText(),
              u"Rezept, Ausweis oder Visitenkarte einlesen — fotografieren, Bild oder PDF hochladen, scannen oder Karte "
              "ins Lesegerät stecken."_s);
    // No scan function is registered, and the capture has run to its end by the time this returns.
    // The screen still reports that it is analysing, so the flag is not cleared when the work is
    // over.
    world.capture();
    EXPECT_TRUE(world.screen->isAnalysing());
    EXPECT_EQ(world.screen->leadText(), u"Dokument wird analysiert …"_s);
    world.screen->toggleMirrored();
    EXPECT_TRUE(world.screen->isMirrored());
    // Mirroring after the capture must not touch these bytes; they are compared with the encoded
    // image that was handed in.
    EXPECT_EQ(world.screen->analysedImage(), world.captured) << "the analysed bytes stay as captured";
}
