// The prescription form filled from a scan against the embedded backend: the values the map feeds, the
// treatments waiting for the practice's list, the scan flow with its engine, question, save and toasts,
// and mailing the stored scan.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "app/data/services/prescriptions/scan/prescription_scanner_helper.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "tests/app/patients/detail/prescription_detail_world.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// Feeds scan results into the prescription form and follows them to the stored row. The first
// tests call the prefill directly with a map of values; the later ones send a picture through
// processPrescriptionImage, where ScriptedScans supplies the device's and the AI's answers.
// ScanWorld collects what comes out besides the form: tracked events, closed dialogs and, from its
// base, toasts and questions. The engine must be set before a scan, because it decides which of
// the two readings runs first.
QByteArray photo(Qt::GlobalColor colour = Qt::darkGreen)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Answers every scan as told and counts the AI calls.
class ScriptedScans final : public PrescriptionScanService {
public:
    // The base gets empty dependencies, which is enough because both readings are overridden and
    // answer from the fields below.
    ScriptedScans() : PrescriptionScanService({}) {}
    PrescriptionScanOutcome ocr;
    AiScanMap ai;
    int aiCalls = 0;

    QCoro::Task<PrescriptionScanOutcome> scanWithOcr(QByteArray) override { co_return ocr; }
    QCoro::Task<AiScanMap> scanWithAi(QByteArray) override
    {
        // Counted even if the answer is a failure, so a test can tell a refused AI from one that
        // was asked in vain.
        ++aiCalls;
        co_return ai;
    }
};

struct ScanWorld : DetailWorld {
    std::shared_ptr<ScriptedScans> scans = std::make_shared<ScriptedScans>();
    std::vector<std::pair<QString, Row>> events;
    QWidget dialog;
    int dialogClosed = 0;

    // Hands the practice with this engine to the view models. A model that is already open needs a
    // settleAll afterwards before it knows the new engine.
    void useEngine(const QString& engine)
    {
        Office office;
        office.id = officeA;
        office.scanEngine = engine;
        practice.add(office);
    }

    // Opens the view model with the scripted service unless a test passes one of its own. Pending
    // work is finished before it returns, so lists and the practice have arrived and a question
    // raised by scan data in the options has already been asked.
    std::unique_ptr<PrescriptionDetailViewModel> openScanning(std::optional<PrescriptionWithDetails> prescription = std::nullopt,
                                                              PrescriptionDetailViewModel::Options options = {},
                                                              std::shared_ptr<PrescriptionScanService> service = nullptr)
    {
        PrescriptionDetailViewModel::Dependencies d = dependencies();
        d.scans = service ? service : scans;
        // The callback keeps a pointer to this world, so the world has to outlive the model. The
        // tests ensure that by declaring the model after it.
        d.track = [this](QString event, Row properties) { events.emplace_back(event, properties); };
        auto model = std::make_unique<PrescriptionDetailViewModel>(std::move(d), miaWithDetails(), std::move(prescription),
                                                                   std::move(options));
        // Set before the pending work runs, so that a question coming up meanwhile has a parent.
        model->setDialogParent(&screen);
        settleAll();
        return model;
    }

    PrescriptionDetailViewModel::ScanDialog scanDialog()
    {
        // Closing merely counts, which lets a test check that the flow closes the scanner's dialog
        // exactly once.
        return {.context = &dialog, .close = [this] { ++dialogClosed; }};
    }
};

} // namespace

TEST(PrescriptionScanPrefill, FillsTheFormAndNeverClearsAField)
{
    ScanWorld world;
    AccidentInsurer bg;
    bg.officeId = world.officeA;
    bg.name = u"BG Bau Berufsgenossenschaft"_s;
    // The stored insurer is taken back because it carries the id that the form must find by the
    // printed name.
    bg = world.added(bg);
    auto model = world.open();
    // Filled beforehand, so the empty diagnosis in the scan has something it could wrongly clear.
    model->field(F::diagnosis).setText(u"Lumbago"_s);

    // The values are raw, as a reading may deliver them: blanks around numbers, two date styles, a
    // slash in the phone number. The expectations below show what is cleaned, what is refused and
    // what is left alone.
    model->prefillFromPrescriptionScanData({
        {u"date"_s, u"2026-03-02"_s},
        {u"prescription_form_type"_s, u"Wunschrezept"_s},
        {u"insurance_type"_s, u"BG"_s},
        {u"accident_date"_s, u"01.02.2026"_s},
        {u"case_number"_s, u"  AZ-17 "_s},
        {u"accident_insurer"_s, u"BG Bau Berufsgenossenschaft"_s},
        {u"diagnosis"_s, u""_s},
        {u"first_name"_s, u"Mia"_s},
        {u"birth_date"_s, u"24.12.1980"_s},
        {u"office_phone"_s, u"030/1234567"_s},
        {u"number_of_appointments"_s, u" 8 "_s},
        {u"icd10_code"_s, u" M54.5 "_s},
        {u"indication_key"_s, u"ws1a"_s},
        {u"doctor_lanr"_s, u"12 345 678 9"_s},
        {u"doctor_bsnr"_s, u"12345678"_s},
        {u"frequency_per_week_min"_s, u"2"_s},
        {u"frequency_per_week_max"_s, u"0"_s},
        {u"urgent"_s, u"Ja"_s},
    });
    const PrescriptionDetailState& s = model->state();
    // Both date styles are understood: 2026-03-02 is the second of March, and 01.02.2026 is read
    // day first as the first of February.
    EXPECT_EQ(s.date->toQDate(), QDate(2026, 3, 2));
    EXPECT_FALSE(s.formType) << "an unmappable form type changes nothing";
    EXPECT_EQ(s.accidentDate->toQDate(), QDate(2026, 2, 1));
    EXPECT_EQ(s.insuranceType, InsuranceType::professionalAssociation);
    EXPECT_EQ(s.accidentInsurerId, bg.id);
    EXPECT_EQ(s.birthDate->toQDate(), QDate(1980, 12, 24));
    EXPECT_EQ(model->field(F::caseNumber).text(), u"AZ-17"_s);
    EXPECT_EQ(model->field(F::diagnosis).text(), u"Lumbago"_s) << "an empty value never clears";
    EXPECT_EQ(model->field(F::officePhone).text(), u"0301234567"_s);
    EXPECT_EQ(model->field(F::numberOfAppointments).text(), u"8"_s);
    EXPECT_TRUE(model->appointmentCountFromScan());
    EXPECT_EQ(model->field(F::icd10Code).text(), u"M54.5"_s);
    EXPECT_EQ(model->field(F::indicationKey).text(), u"WS1A"_s);
    // Blanks are dropped before the digits are counted: "12 345 678 9" leaves nine and is taken,
    // while the other number has eight and is ignored.
    EXPECT_EQ(model->field(F::doctorLanr).text(), u"123456789"_s);
    EXPECT_EQ(model->field(F::doctorBsnr).text(), u""_s) << "eight digits fill nothing";
    EXPECT_EQ(model->field(F::frequencyPerWeekMin).text(), u"2"_s);
    // A zero as the upper frequency is treated as not given, so the field stays empty instead of
    // showing 0.
    EXPECT_EQ(model->field(F::frequencyPerWeekMax).text(), u""_s);
    EXPECT_TRUE(model->gkvUrgent());
    EXPECT_TRUE(world.toastsShown().empty());

    // Insurance words, "nein" for urgent, and dates that do not parse: their toasts, the rest goes on.
    struct Case {
        const char* name;
        QString insurance;
        std::optional<InsuranceType> want;
    };
    const Case cases[] = {
        {"private with a remark", u"Privat (Beihilfe)"_s, InsuranceType::private_},
        {"statutory", u"gesetzlich versichert"_s, InsuranceType::law},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = world.open();
        // Cleared after opening, so the exact list below holds nothing but the toasts of this
        // prefill.
        world.toasts->shown.clear();
        fresh->prefillFromPrescriptionScanData({{u"insurance_type"_s, c.insurance},
                                                {u"urgent"_s, u"nein"_s},
                                                {u"date"_s, u"2.3.26"_s},
                                                {u"accident_date"_s, u"irgendwann"_s},
                                                {u"birth_date"_s, u"neunzehnhundert"_s},
                                                {u"last_name"_s, u"Zorn-Berg"_s}});
        EXPECT_EQ(fresh->state().insuranceType, c.want);
        EXPECT_FALSE(fresh->gkvUrgent());
        EXPECT_EQ(fresh->field(F::lastName).text(), u"Zorn-Berg"_s);
        // One toast for each unreadable date, in the order prescription, accident, birth; the last
        // is a warning and the others are errors. The last name is still filled, so a bad date
        // does not stop the rest.
        EXPECT_EQ(world.toastsShown(), (std::vector<QString>{u"error: Ungültiges Datum gescannt."_s,
                                                             u"error: Ungültiger Unfalltag gescannt."_s,
                                                             u"warning: Ungültiges Geburtsdatum gescannt."_s}));
    }
}

TEST(PrescriptionScanPrefill, TreatmentsResolveWhenTheListArrivesAndUnmatchedOnesAreNamed)
{
    ScanWorld world;
    Treatment kg = world.addTreatment(u"Krankengymnastik"_s, false);
    kg.shortName = u"KG"_s;
    world.run(world.entities.update<Treatment>(kg));
    world.settleAll();

    // Before the list arrived the tokens wait.
    auto waiting = std::make_unique<PrescriptionDetailViewModel>(world.dependencies(), world.miaWithDetails(), std::nullopt);
    waiting->setDialogParent(&world.screen);
    waiting->prefillFromPrescriptionScanData({{u"treatments"_s, u"KG: 6, Moorbad"_s}});
    ASSERT_TRUE(waiting->pendingScannedTreatmentTokens());
    // Now the list arrives and the waiting tokens are resolved: "KG: 6" finds the treatment by its
    // short name and sets the count 6, while "Moorbad" has no match and is named in lower case in
    // the warning.
    world.settleAll();
    EXPECT_FALSE(waiting->pendingScannedTreatmentTokens());
    ASSERT_EQ(waiting->state().selectedTreatments.size(), 1);
    EXPECT_EQ(waiting->state().selectedTreatments.front().id, kg.id);
    EXPECT_EQ(waiting->state().selectedTreatmentCounts.at(*kg.id), 6);
    EXPECT_EQ(world.toastsShown(), std::vector<QString>{u"warning: Nicht gefundene Behandlungen: moorbad"_s});

    // A practice without any treatment says so once the (empty) list arrived.
    for (Treatment t : {world.massage, world.fango, world.consultation, kg}) {
        // Treatments are marked as deleted, not removed, and the settle below lets that reach the
        // list before the next model is opened.
        t.deleted = true;
        world.run(world.entities.update<Treatment>(t));
    }
    world.settleAll();
    world.toasts->shown.clear();
    auto empty = std::make_unique<PrescriptionDetailViewModel>(world.dependencies(), world.miaWithDetails(), std::nullopt);
    empty->setDialogParent(&world.screen);
    // Both ways of writing a count, "KG: 6" and "MT=2", are split into name and number, so the
    // toast names just kg and mt.
    empty->prefillFromPrescriptionScanData({{u"treatments"_s, u"KG: 6, MT=2"_s}});
    world.settleAll();
    EXPECT_TRUE(empty->state().selectedTreatments.isEmpty());
    EXPECT_EQ(world.toastsShown(),
              std::vector<QString>{u"error: Keine Behandlungen in der Praxis hinterlegt — gescannte Werte (kg, mt) konnten "
                                   "nicht zugeordnet werden."_s});
}

TEST(PrescriptionScanPrefill, ScanDataGivenAtConstructionFillsANewPrescriptionAndWarnsAboutTheSignature)
{
    ScanWorld world;
    // A clear `false` for the signature raises the question, and it does not keep the other
    // scanned values from being filled in.
    auto model = world.openScanning(std::nullopt, {.prefilledScanData = QVariantMap{{u"diagnosis"_s, u"Gonarthrose"_s},
                                                                                    {u"doctor_signature_present"_s, false}}});
    EXPECT_TRUE(model->newPrescriptionWithScan());
    EXPECT_EQ(model->field(F::diagnosis).text(), u"Gonarthrose"_s);
    EXPECT_EQ(world.askedTitle, u"Unterschrift fehlt"_s);

    // "unknown" is no warning.
    world.askedTitle.clear();
    model->warnIfDoctorSignatureMissing({{u"doctor_signature_present"_s, u"unknown"_s}});
    EXPECT_TRUE(world.askedTitle.isEmpty());
}

TEST(PrescriptionScanPrefill, OnDeviceScanSavesAsksForTheAiOrKeepsOnlyTheImage)
{
    const QByteArray taken = photo();
    const QByteArray unmirrored = photo(Qt::darkBlue);
    struct Case {
        const char* name;
        PrescriptionScanStatus status;
        bool answer;
        // Whether this is empty decides if exactly one question or none is expected.
        QString askedText; // empty: not asked
        int aiCalls;
        std::vector<QString> toasts;
    };
    const QString savedToast = u"info: Rezept erfolgreich gespeichert für Patient: Mia Zorn"_s;
    const QString noOcr = u"Auf diesem Gerät gibt es keine Texterkennung. Soll die KI das Rezept auslesen? Dabei wird das "
                          "Rezeptbild an den Server übertragen."_s;
    const QString nothing = u"Die Texterkennung hat auf dem Rezept nichts Brauchbares gefunden — auch nicht gespiegelt. "
                            "Soll die KI es auslesen? Dabei wird das Rezeptbild an den Server übertragen."_s;
    // The three ways through: a good reading saves without asking; a device without recognition
    // asks, and "no" keeps the image alone; an implausible reading asks, and "yes" leads to one AI
    // call.
    const Case cases[] = {
        {"recognised", PrescriptionScanStatus::recognized, true, {}, 0,
         {savedToast, u"info: Rezept gescannt und gespeichert."_s}},
        {"no text recognition, image only", PrescriptionScanStatus::ocrUnsupported, false, noOcr, 0,
         {u"error: Fehler beim Scannen des Bildes. Das Bild wird trotzdem übernommen."_s,
          savedToast, u"info: Rezept gescannt und gespeichert."_s}},
        {"implausible, AI reads it", PrescriptionScanStatus::ocrImplausible, true, nothing, 1,
         {savedToast, u"info: Rezept gescannt und gespeichert."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWorld world;
        world.useEngine(u"ocr"_s);
        world.scans->ocr = {c.status, std::nullopt, unmirrored};
        // Only a recognised reading carries values. In the other cases the diagnosis can come from
        // nowhere but the AI.
        if (c.status == PrescriptionScanStatus::recognized)
            world.scans->ocr.data = QVariantMap{{u"insurance_type"_s, u"gesetzlich"_s}, {u"diagnosis"_s, u"Lumbago"_s}};
        // The AI has an answer ready in all cases, so a call that should not happen would show up
        // in the counter and in the stored diagnosis.
        world.scans->ai.value = QVariantMap{{u"insurance_type"_s, u"gesetzlich"_s}, {u"diagnosis"_s, u"Lumbago"_s}};
        world.answer = c.answer;
        auto model = world.openScanning();
        // Statutory: saved without the question about treatments.
        model->updateInsuranceType(InsuranceType::law);
        // Opening the model may already have shown toasts; the comparison below is exact, so it
        // starts from an empty list.
        world.toasts->shown.clear();
        const bool saved = world.run(model->processPrescriptionImage(taken, world.scanDialog()));
        EXPECT_TRUE(saved);
        EXPECT_EQ(world.dialogClosed, 1);
        EXPECT_EQ(world.asked, c.askedText.isEmpty() ? 0 : 1);
        if (!c.askedText.isEmpty()) {
            EXPECT_EQ(world.askedTitle, u"Mit KI auswerten?"_s);
        }
        EXPECT_EQ(world.scans->aiCalls, c.aiCalls);
        EXPECT_EQ(world.toastsShown(), c.toasts);
        ASSERT_EQ(world.events.size(), 1u);
        EXPECT_EQ(world.events.front().first, u"scanner_used"_s);
        EXPECT_EQ(world.events.front().second, (Row{{"type", "prescription"}}));
        const std::vector<Prescription> stored = world.storedPrescriptions();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_TRUE(stored.front().scanImagePath.has_value()) << "the image is stored in every case";
        // Compares two truths: the diagnosis is stored exactly when the device or the AI read it.
        // For the declined question both sides are false, so the image is saved without invented
        // values.
        EXPECT_EQ(stored.front().diagnosis.value_or(QString()) == u"Lumbago"_s,
                  c.aiCalls > 0 || c.status == PrescriptionScanStatus::recognized);
    }
}

TEST(PrescriptionScanPrefill, AFailedSaveKeepsTheImageInEditModeAndTheAiFailureIsNamed)
{
    ScanWorld world;
    world.useEngine(u"ai"_s);
    // Opened from a stored prescription, so the save is an update, the kind of request that is
    // made to fail below.
    auto model = world.openScanning(world.savedPrescription());
    ASSERT_FALSE(model->state().prescriptionEditMode);
    world.scans->ai.failureText = u"KI nicht da."_s;
    // Two things go wrong here: the AI reports a failure, which must not stop the scan, and then
    // the save itself is refused.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s),
                            {.kind = RequestKind::Table, .target = u"prescription"_s, .operation = u"update"_s});
    world.toasts->shown.clear();
    const QByteArray taken = photo();
    EXPECT_FALSE(world.run(model->processPrescriptionImage(taken, world.scanDialog())));
    EXPECT_TRUE(model->state().prescriptionEditMode);
    // After a refused save the image waits in the model and edit mode is on, so the person can
    // save again without scanning again.
    EXPECT_EQ(model->pendingPrescriptionImage(), taken);
    // At least two, as front and back are to be different toasts. What may come between them is
    // left open.
    ASSERT_GE(world.toastsShown().size(), 2u);
    EXPECT_EQ(world.toastsShown().front(), u"error: KI nicht da. Das Bild wird trotzdem übernommen."_s);
    EXPECT_EQ(world.toastsShown().back(), u"info: Rezept gescannt — bitte Daten prüfen und speichern."_s);

    // On the device: the image the reading un-mirrored replaces the one taken.
    world.useEngine(u"ocr"_s);
    world.settleAll();
    const QByteArray unmirrored = photo(Qt::darkBlue);
    world.scans->ocr = {PrescriptionScanStatus::recognized, QVariantMap{{u"diagnosis"_s, u"Lumbago"_s}}, unmirrored};
    // The earlier failure was meant for one request and is used up, so it has to be set again for
    // the second save.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s),
                            {.kind = RequestKind::Table, .target = u"prescription"_s, .operation = u"update"_s});
    EXPECT_FALSE(world.run(model->processPrescriptionImage(taken, world.scanDialog())));
    // The two pictures differ in colour, so this shows that the corrected one took the place of
    // both the picture passed in and the one still waiting from the first scan.
    EXPECT_EQ(model->pendingPrescriptionImage(), unmirrored);
    EXPECT_EQ(model->field(F::diagnosis).text(), u"Lumbago"_s);
}

TEST(PrescriptionScanPrefill, TheAiOnTheEmbeddedBackendIsNotAvailable)
{
    ScanWorld world;
    world.useEngine(u"ai"_s);
    // The real service is used here instead of the scripted one, with its helpers on the embedded
    // backend's client, so the refusal comes from the backend and passes through the service's own
    // handling.
    PrescriptionScanService::Dependencies d;
    d.parser = std::make_shared<const PrescriptionOcrParser>(world.clock);
    d.scanner = std::make_shared<PrescriptionScannerHelper>(world.client);
    d.orientation = std::make_shared<ScanOrientationHelper>(world.client);
    auto model = world.openScanning(std::nullopt, {}, std::make_shared<PrescriptionScanService>(std::move(d)));
    world.toasts->shown.clear();
    world.run(model->processPrescriptionImage(photo(), world.scanDialog()));
    ASSERT_FALSE(world.toastsShown().empty());
    EXPECT_TRUE(world.toastsShown().front().startsWith(u"error: "_s));
    // The toast is checked in three pieces: its kind, the reason and the closing sentence about
    // the image. The words between them are free to change.
    EXPECT_TRUE(world.toastsShown().front().contains(u"im lokalen Betrieb nicht verfügbar"_s))
        << world.toastsShown().front().toStdString();
    EXPECT_TRUE(world.toastsShown().front().endsWith(u" Das Bild wird trotzdem übernommen."_s));
}

TEST(PrescriptionScanPrefill, SendingTheStoredScanTellsWhatTheBackendDid)
{
    // The toast depends on the fields of the answer and not on the status, which is 200 in every
    // answered case. `ok` alone is not enough: with "sent" at "0", here even as a text, the
    // sending counts as failed.
    struct Case {
        const char* name;
        std::optional<Row> answer; // none: the function is not there
        QString toast;
    };
    const Case cases[] = {
        {"no function", std::nullopt,
         u"error: Rezeptscan konnte nicht versendet werden. Der Mailserver ist auf diesem Gerät nicht eingerichtet "
         "(Einstellung „mail_server“)."_s},
        {"sent", Row{{"ok", true}, {"sent", 1}}, u"info: Rezeptscan versendet."_s},
        {"no address", Row{{"skipped", "no_email"}}, u"error: Patient hat keine E-Mail-Adresse."_s},
        {"ok but nothing sent", Row{{"ok", true}, {"sent", "0"}}, u"error: Rezeptscan konnte nicht versendet werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWorld world;
        std::optional<Row> body;
        // Without an answer nothing is registered, so that case meets a backend that does not know
        // the function.
        if (c.answer) {
            world.backend.registerServerFunction(u"send_prescription_scan_email"_s,
                                                 [&body, answer = *c.answer](FunctionContext&, const Row& request) {
                                                     body = request;
                                                     return FunctionResponse{200, answer};
                                                 });
        }
        PrescriptionWithDetails saved = world.savedPrescription();
        auto model = world.openScanning(saved);
        // No scan is stored, yet the request below still reaches the function. Deciding what can
        // be sent is left to the backend, and the model merely translates its answer.
        EXPECT_FALSE(model->hasSavedScan());
        world.toasts->shown.clear();
        world.run(model->sendPrescriptionScan());
        EXPECT_EQ(world.toastsShown(), std::vector<QString>{c.toast});
        if (c.answer) {
            // The request names the prescription by its id and nothing else; neither the image nor
            // an address travels with it.
            EXPECT_EQ(body, (Row{{"prescription_id", *saved.prescription.id}}));
        }
    }
}
