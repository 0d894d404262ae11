// The signature check against the embedded backend (its server function replaced where a verdict is
// needed), flattening on white, the signature write path and the current-consent rule, and the pad: a
// tap draws a dot and hands over a PNG.

#include <QBuffer>
#include <QImage>
#include <QTest>

#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "app/data/services/questionnaire/signature_verification_service.h"
#include "app/ui/office/screens/patients/questionnaire/signature_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "backend/function_registry.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// Encodes in memory, with no file involved. PNG is needed here because it keeps the alpha channel
// and the exact pixel values that the tests compare; a lossy format would shift both.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 30 × 20, transparent, one opaque black pixel at (3, 4).
QByteArray transparentSignature()
{
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(3, 4, QColor(0, 0, 0, 255));
    return png(image);
}

// Leaves id, signedAt and createdAt unset on purpose, so a test can see that the write path fills
// them. The PDF path is built from the type, which lets each stored row be matched to its own
// document.
PatientSignature documentRow(qint64 officeId, qint64 patientId, const QString& type, const QString& version)
{
    PatientSignature row;
    row.officeId = officeId;
    row.patientId = patientId;
    row.documentType = type;
    row.documentVersion = version;
    row.storagePath = u"1/2/signature_1.png"_s;
    row.documentPdfPath = u"pdf/"_s + type;
    return row;
}

// Holds just what the consent rule looks at: type, version, time and the deleted flag. Seconds
// become milliseconds, so 20 gives 20000; only their order matters to the cases.
PatientSignature signedRow(const QString& type, const QString& version, qint64 atSeconds, bool deleted = false)
{
    PatientSignature row;
    row.documentType = type;
    row.documentVersion = version;
    row.signedAt = DateTime::fromMillisecondsSinceEpoch(atSeconds * 1000, true);
    row.deleted = deleted;
    return row;
}

} // namespace

// Sends the same image for each prepared answer and follows it from the response to the verdict
// and on to the status under the pad. Anything but a 200 with an object holding a known verdict
// counts as unknown, and unknown shows idle, so a backend problem is never presented to the
// patient as a rejected signature.
TEST(SignatureCheck, TheBackendsAnswerGivesTheVerdictAndTheStatusLine)
{
    struct Case {
        const char* name;
        int status;
        Row data;
        SignatureVerdict verdict;
        SignatureFieldStatus shown;
    };
    // The error row carries a valid verdict to show that the status code is looked at first. The
    // list row wraps a valid verdict to show that the shape of the answer counts as well.
    const Case cases[] = {
        {"a signature", 200, Row{{"verdict", "signature"}}, SignatureVerdict::signature, SignatureFieldStatus::accepted},
        {"a scribble", 200, Row{{"verdict", "scribble"}}, SignatureVerdict::scribble, SignatureFieldStatus::rejected},
        {"an empty pad", 200, Row{{"verdict", "empty"}}, SignatureVerdict::empty, SignatureFieldStatus::rejected},
        {"an error status", 500, Row{{"verdict", "signature"}}, SignatureVerdict::unknown, SignatureFieldStatus::idle},
        {"a list", 200, Row::array({Row{{"verdict", "signature"}}}), SignatureVerdict::unknown, SignatureFieldStatus::idle},
        {"another verdict", 200, Row{{"verdict", "maybe"}}, SignatureVerdict::unknown, SignatureFieldStatus::idle},
        {"no verdict", 200, Row::object(), SignatureVerdict::unknown, SignatureFieldStatus::idle},
    };
    sync_test::SyncWorld world;
    SignatureVerificationServiceImpl service(world.client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so the size check below means one request for this case and not a
        // running total.
        std::vector<Row> bodies;
        // Registering the same name again takes the place of the previous handler. That matters
        // because the handler refers to bodies and c of this iteration, which are gone in the next
        // one.
        world.backend.registerServerFunction(u"verify_signature"_s, [&](FunctionContext&, const Row& body) {
            bodies.push_back(body);
            return FunctionResponse{c.status, c.data};
        });
        const SignatureVerdict verdict = world.run(service.verify(transparentSignature()));
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(signatureFieldStatusFor(false, verdict), c.shown);
        // A running check takes precedence over whatever verdict is already there, so an old
        // result isn't shown while a new one is on its way.
        EXPECT_EQ(signatureFieldStatusFor(true, verdict), SignatureFieldStatus::checking);
        // ASSERT, because the lines below index bodies[0] and would read past the end of an empty
        // vector.
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_FALSE(bodies[0].contains("token")) << "the documents page sends no token";
        // The image goes flattened on white.
        const QImage sent = QImage::fromData(
            QByteArray::fromBase64(QByteArray::fromStdString(bodies[0]["image_base64"].get<std::string>())));
        ASSERT_FALSE(sent.isNull());
        EXPECT_EQ(sent.size(), QSize(30, 20));
        // The corner was fully transparent in the source, so opaque white here proves the
        // flattening, while the ink pixel at (3, 4) must stay black.
        EXPECT_EQ(sent.pixelColor(0, 0), QColor(255, 255, 255, 255));
        EXPECT_EQ(sent.pixelColor(3, 4), QColor(0, 0, 0, 255));
    }
    // No verdict at all, as before the first check, is idle too.
    EXPECT_EQ(signatureFieldStatusFor(false, std::nullopt), SignatureFieldStatus::idle);
}

// An empty token must leave the key out of the request altogether, not send it as an empty text;
// the second call passes QString() for that.
TEST(SignatureCheck, ATokenIsSentOnlyWhenGivenAndNotEmpty)
{
    sync_test::SyncWorld world;
    SignatureVerificationServiceImpl service(world.client);
    std::vector<Row> bodies;
    world.backend.registerServerFunction(u"verify_signature"_s, [&](FunctionContext&, const Row& body) {
        bodies.push_back(body);
        return FunctionResponse{200, Row{{"verdict", "signature"}}};
    });
    world.run(service.verify(transparentSignature(), u"abc"_s));
    world.run(service.verify(transparentSignature(), QString()));
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].value("token", Row()), Row("abc"));
    EXPECT_FALSE(bodies[1].contains("token"));
}

// No verify_signature function is registered in this world, so the first call meets a backend that
// can't answer. The service has to turn that into a verdict instead of letting an exception reach
// the page.
TEST(SignatureCheck, WithoutTheAiServiceTheVerdictIsUnknownAndBlocksNothing)
{
    sync_test::SyncWorld world;
    SignatureVerificationServiceImpl service(world.client);
    EXPECT_EQ(world.run(service.verify(transparentSignature())), SignatureVerdict::unknown);
    EXPECT_EQ(signatureFieldStatusFor(false, SignatureVerdict::unknown), SignatureFieldStatus::idle);

    // A refused request is logged and is unknown too.
    world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::ServerFunction});
    // Cleared after the first call, so the count of 1 below belongs to the refused request alone.
    world.log.clear();
    EXPECT_EQ(world.run(service.verify(transparentSignature())), SignatureVerdict::unknown);
    EXPECT_EQ(world.linesStartingWith(u"⚠️ Unterschrift-Prüfung fehlgeschlagen: "_s).size(), 1);
}

// A picture that can't be decoded comes back byte for byte with one log line, so the caller still
// has something to send; a readable one keeps its 30 × 20 size.
TEST(SignatureCheck, FlatteningKeepsTheSizeOnOpaqueWhiteAndPassesBrokenBytesOn)
{
    const QImage flat = QImage::fromData(flattenOnWhite(transparentSignature()));
    ASSERT_FALSE(flat.isNull());
    EXPECT_EQ(flat.size(), QSize(30, 20));
    // Accepts either result format: an image without an alpha channel passes at once, one with a
    // channel passes only if the pixel's alpha is 255.
    EXPECT_FALSE(flat.hasAlphaChannel() && flat.pixelColor(10, 10).alpha() != 255);
    EXPECT_EQ(flat.pixelColor(10, 10), QColor(255, 255, 255, 255));
    EXPECT_EQ(flat.pixelColor(3, 4), QColor(0, 0, 0, 255));

    // Created after the successful call, so the single expected line can only come from the broken
    // bytes.
    DevLogCapture log;
    const QByteArray broken("not a picture");
    EXPECT_EQ(flattenOnWhite(broken), broken);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(u"⚠️ Unterschrift konnte nicht auf weiß gelegt werden: "_s));
}

// Covers the whole write: the rows go to the backend, come back with ids and are mirrored into the
// local database. All of them must carry the one time passed in, so documents signed together
// can't differ by the moments between inserts.
TEST(PatientSignatureWriter, DocumentRowsAreInsertedAndMirroredWithOneTime)
{
    sync_test::SyncWorld world;
    const Row patient = world.seed(u"patient"_s, Row{{"office_id", world.officeA}, {"first_name", "Erika"}, {"last_name", "Muster"}})[0];
    const qint64 patientId = patient["id"].get<qint64>();
    // Taken once and compared exactly below; calling now() again for the comparison could give
    // another value.
    const DateTime now = DateTime::now(world.clock);
    std::vector<PatientSignature> rows;
    // The version is the first two letters of the type plus a fixed tail, such as da-0000000a for
    // datenschutz, so each row has a version of its own.
    for (const QString& type : {SignatureDocumentTypes::datenschutz, SignatureDocumentTypes::einwilligung,
                                SignatureDocumentTypes::honorarvereinbarung})
        rows.push_back(documentRow(world.officeA, patientId, type, type.left(2) + u"-0000000a"_s));
    rows[0].deleted = true; // stamped back
    const std::vector<PatientSignature> stored = world.run(writePatientSignatures(
        world.entities, world.database.db->patientSignatureDao(), rows, SignatureRowKind::documents, now));
    ASSERT_EQ(stored.size(), 3u);
    const std::vector<Row> backendRows = world.rowsOf(u"patient_signature"_s);
    ASSERT_EQ(backendRows.size(), 3u);
    // Reads the local mirror, not the backend, since screens that observe the DAO would otherwise
    // miss the new signatures.
    const std::vector<PatientSignature> local =
        lumrik::test::firstValue(world.database.db->patientSignatureDao().observeByPatient(patientId));
    ASSERT_EQ(local.size(), 3u);
    QStringList types;
    for (const PatientSignature& row : local) {
        types << row.documentType;
        // The input rows had no id, so a value here came from the write.
        EXPECT_TRUE(row.id.has_value());
        EXPECT_EQ(row.signedAt, now);
        EXPECT_EQ(row.createdAt, now);
        EXPECT_FALSE(row.deleted);
        EXPECT_EQ(row.storagePath, u"1/2/signature_1.png"_s);
        EXPECT_EQ(row.documentPdfPath, u"pdf/"_s + row.documentType);
        // Document rows are no proposals: neither a review status nor proposed data may be set on
        // them.
        EXPECT_FALSE(row.reviewStatus.has_value());
        EXPECT_FALSE(row.proposedData.has_value());
    }
    // Sorted because the order in which the DAO delivers rows is not part of what is checked.
    types.sort();
    EXPECT_EQ(types, (QStringList{u"datenschutz"_s, u"einwilligung"_s, u"honorarvereinbarung"_s}));

    // A failing insert stores nothing and reaches the caller.
    world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Table, .target = u"patient_signature"_s});
    EXPECT_THROW(world.run(writePatientSignatures(world.entities, world.database.db->patientSignatureDao(), rows,
                                                  SignatureRowKind::documents, now)),
                 BackendError);
    EXPECT_EQ(world.rowsOf(u"patient_signature"_s).size(), 3u);
}

// The JSON has no document_version key at all. Reading such a row must fill in the default version
// and not fail or leave the text empty.
TEST(PatientSignatureWriter, ARowWithoutVersionReadsAsOnePointZero)
{
    const PatientSignature row = PatientSignature::fromJson(Row{{"id", 1},
                                                                {"office_id", 1},
                                                                {"patient_id", 2},
                                                                {"document_type", "questionnaire"},
                                                                {"storage_path", ""},
                                                                {"signed_at", "2026-03-05T09:00:00Z"},
                                                                {"created_at", "2026-03-05T09:00:00Z"},
                                                                {"deleted", false}});
    EXPECT_EQ(row.documentVersion, kProposalDocumentVersion);
}

// The rule takes the rows of the wanted type that aren't deleted, picks the one with the latest
// signedAt and compares its version with the current one, v2 here. With v2 at 10 and v1 at 20 the
// newest is v1, so the consent is outdated; delete that v1 row and v2 at 10 decides again, so it
// is signed.
TEST(PatientSignatureWriter, TheNewestLiveRowDecidesTheConsent)
{
    const QString ds = SignatureDocumentTypes::datenschutz;
    struct Case {
        const char* name;
        std::vector<PatientSignature> rows;
        ConsentStatus want;
    };
    // The newest row stands first in one case and last in others, so code that relied on list
    // position instead of signedAt would fail.
    const Case cases[] = {
        {"no row", {}, ConsentStatus::unsignedDocument},
        {"another type only", {signedRow(u"einwilligung"_s, u"v2"_s, 10)}, ConsentStatus::unsignedDocument},
        {"current", {signedRow(ds, u"v2"_s, 10)}, ConsentStatus::signedDocument},
        {"older version", {signedRow(ds, u"v1"_s, 10)}, ConsentStatus::outdated},
        {"only the current row deleted", {signedRow(ds, u"v2"_s, 10, true)}, ConsentStatus::unsignedDocument},
        {"newest outdated over an older current", {signedRow(ds, u"v2"_s, 10), signedRow(ds, u"v1"_s, 20)},
         ConsentStatus::outdated},
        {"newest current listed first", {signedRow(ds, u"v2"_s, 20), signedRow(ds, u"v1"_s, 10)},
         ConsentStatus::signedDocument},
        {"a deleted newer row does not count", {signedRow(ds, u"v2"_s, 10), signedRow(ds, u"v1"_s, 20, true)},
         ConsentStatus::signedDocument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(currentConsentFor(ds, u"v2"_s, c.rows), c.want);
    }
}

// Drives the real widget with mouse events and looks at the picture it hands over. A tap has to
// leave ink although the mouse never moves, or a dot in a signature would be lost.
TEST(SignaturePad, ATapDrawsADotAndHandsOverAPngTheHintGoesAndDeleteClears)
{
    std::vector<QByteArray> signedImages;
    int cleared = 0;
    SignatureSection section({.onSigned = [&](QByteArray bytes) { signedImages.push_back(bytes); },
                              .onCleared = [&] { ++cleared; },
                              .onPlaceChanged = {}},
                             std::nullopt, u"Berlin"_s, {.locked = false, .status = SignatureFieldStatus::idle}, {},
                             QDate(2026, 3, 5));
    // The fixed size has to be applied and the events drained before the tap, as the pad's own
    // size comes from the layout and the picture's size is checked against it.
    section.resize(600, 320);
    section.show();
    lumrik::test::drainEvents();
    SignaturePad* pad = section.pad();
    ASSERT_TRUE(pad->isVisible());
    EXPECT_TRUE(pad->painter().showsHint());
    EXPECT_EQ(section.dateText(), u"05.03.2026"_s);

    const QPoint tap(100, 50);
    QTest::mouseClick(pad, Qt::LeftButton, {}, tap);
    // A click is a press and a release, yet exactly one picture must be handed over.
    ASSERT_EQ(signedImages.size(), 1u);
    EXPECT_FALSE(pad->painter().showsHint());
    const QImage image = QImage::fromData(signedImages[0]);
    ASSERT_FALSE(image.isNull());
    // The picture has twice the pad's width and height, so a point on the pad is found at double
    // its coordinates: the tap at (100, 50) is pixel (200, 100).
    EXPECT_EQ(image.size(), pad->size() * 2);
    const QColor dot = image.pixelColor(tap * 2);
    // Limits instead of exact values leave room for the smoothed edge of the dot and for an ink
    // colour that isn't pure black.
    EXPECT_GT(dot.alpha(), 200);
    EXPECT_LT(dot.red(), 40);
    EXPECT_EQ(image.pixelColor(10, 10).alpha(), 0) << "away from the ink the image stays transparent";

    // A stroke: press, move, release.
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(50, 60));
    QTest::mouseMove(pad, QPoint(120, 70));
    QTest::mouseMove(pad, QPoint(200, 60));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(200, 60));
    ASSERT_EQ(signedImages.size(), 2u);
    // The tap's dot counts as the first stroke and the drag as the second; a new stroke must not
    // replace the earlier ones.
    EXPECT_EQ(pad->painter().strokes.size(), 2);
    // The press and two moves give three points; a release may add another, hence at least 3.
    EXPECT_GE(pad->painter().strokes.last().size(), 3);

    // Clearing tells the owner through onCleared, so it can drop the picture it was given, and the
    // hint comes back because the pad is empty again.
    pad->clear();
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(pad->painter().strokes.isEmpty());
    EXPECT_TRUE(pad->painter().showsHint());
}

// The stored image is fully transparent, so the hint must go because an image is present, not
// because ink is found in it. The second half feeds each status in through setValues and reads
// back the line shown.
TEST(SignaturePad, AStoredImageHidesTheHintAndTheStatusLineFollowsTheCheck)
{
    QImage stored(200, 70, QImage::Format_ARGB32);
    stored.fill(Qt::transparent);
    // The last argument chooses between two wordings; this one takes the formal one, which is why
    // the rejected text below addresses the patient with "Sie".
    SignatureSection section({}, png(stored), QString(), {.locked = true, .status = SignatureFieldStatus::idle},
                             [](const QString&, const QString& formal) { return formal; });
    EXPECT_TRUE(section.pad()->hasStoredImage());
    EXPECT_FALSE(section.pad()->painter().showsHint());
    EXPECT_TRUE(section.isLocked());

    struct Case {
        SignatureFieldStatus status;
        QString text;
    };
    const Case cases[] = {
        {SignatureFieldStatus::idle, QString()},
        {SignatureFieldStatus::checking, u"Unterschrift wird geprüft …"_s},
        {SignatureFieldStatus::accepted, u"Unterschrift erkannt."_s},
        {SignatureFieldStatus::rejected,
         u"Das sieht nicht nach einer Unterschrift aus. Bitte unterschreiben Sie mit Ihrem Namen."_s},
    };
    for (const Case& c : cases) {
        // The same section gets all four statuses in turn, so each text has to replace the one
        // before.
        section.setValues({.locked = false, .status = c.status});
        EXPECT_EQ(section.statusText(), c.text);
    }
    EXPECT_EQ(SignatureSection::acceptedColor(), ThemeHelpers::statusGreen());
    EXPECT_EQ(SignatureSection::rejectedColor(), QColor(u"#C34A36"_s));
}
