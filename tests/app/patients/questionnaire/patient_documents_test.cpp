// The documents page: which documents are listed for which patient, why the patient cannot go on yet,
// the signature checks that overlap, saving (one upload, one PDF and one row per document), a failing
// archive, the retry after a failed write, an outdated signature, and the page that continues by itself.

#include <algorithm>

#include <QTest>

#include "app/data/crypto/storage_crypto.h"

#include "app/ui/office/screens/patients/questionnaire/patient_documents_screen.h"
#include "app/ui/office/screens/patients/questionnaire/signature_section.h"
#include "tests/app/patients/questionnaire/documents_world.h"

using namespace Qt::StringLiterals;
using documents_test::DocumentsWorld;
using documents_test::signaturePng;

namespace {

// Keeps the order of the pages, so comparing with an expected list checks which documents are
// shown and also their sequence.
QStringList kinds(const QList<DocumentPage>& pages)
{
    QStringList result;
    for (const DocumentPage& page : pages)
        result << page.kind;
    return result;
}

// Lets detached work of the page run on the fake clock.
void settle(DocumentsWorld& world)
{
    // Thirty steps of 10 ms move the fake clock by 300 ms in all. Events are drained before each
    // step, so a timer armed by work that has just resumed is in place before the clock moves on;
    // one jump of 300 ms could pass it by.
    for (int i = 0; i < 30; ++i) {
        lumrik::test::drainEvents();
        world.scheduler.advance(std::chrono::milliseconds(10));
    }
    // Delivers what the last advance made due, which the loop itself no longer drains.
    lumrik::test::drainEvents();
}

// Plays the part of a pushed page that ends with true. It finishes without waiting for anything,
// so the page that awaits it goes on in the same settle().
QCoro::Task<std::optional<QVariant>> answerTrue()
{
    co_return QVariant(true);
}

} // namespace

// Each case gives an insurance, a prescription and the route's prescription id, and expects either
// the two practice documents or these plus the fee agreement. The fee agreement needs all of it at
// once: private insurance, a given prescription id, treatments, and a prescription that was not
// imported.
TEST(PatientDocuments, TheDocumentsListedFollowInsuranceAndPrescription)
{
    struct Case {
        const char* name;
        QString insurance;
        // Kept apart from the prescription row: the last case stores a fitting row but passes no
        // id, and the fee agreement must then stay out.
        std::optional<qint64> prescriptionId;
        PrescriptionWithDetails prescription;
        QStringList pages;
    };
    const QStringList practice{u"datenschutz"_s, u"einwilligung"_s};
    const QStringList all{u"datenschutz"_s, u"einwilligung"_s, u"honorarvereinbarung"_s};
    const Case cases[] = {
        {"statutory with a prescription", u"law"_s, DocumentsWorld::kPrescriptionId, DocumentsWorld::prescription(), practice},
        {"private with treatments", u"private"_s, DocumentsWorld::kPrescriptionId, DocumentsWorld::prescription(), all},
        {"private, imported prescription", u"private"_s, DocumentsWorld::kPrescriptionId,
         DocumentsWorld::prescription(true), practice},
        {"private, prescription without treatments", u"private"_s, DocumentsWorld::kPrescriptionId,
         DocumentsWorld::prescription(false, false), practice},
        {"private without prescription", u"private"_s, std::nullopt, DocumentsWorld::prescription(), practice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case, so that no prescription row of the case before takes part in the
        // decision.
        DocumentsWorld world;
        world.prescriptions.add({c.prescription});
        const auto vm = world.make(c.insurance, c.prescriptionId);
        EXPECT_EQ(kinds(vm->pages()), c.pages);
        // No signature is seeded here, so what is listed and what is still to be signed must be
        // the same.
        EXPECT_EQ(kinds(vm->pagesToSign()), c.pages);
        EXPECT_FALSE(vm->allDocsAlreadySigned());
        // Three pages mean that the fee agreement is among them, and a version for it must exist
        // in exactly those cases.
        EXPECT_EQ(vm->currentFeeAgreementVersion().has_value(), c.pages.size() == 3);
    }
}

TEST(PatientDocuments, ImportedPrivatePrescriptionWithBothDocumentsCurrentNeedsNothing)
{
    DocumentsWorld world;
    world.seedCurrentSignature(u"datenschutz"_s);
    world.seedCurrentSignature(u"einwilligung"_s);
    // Being imported keeps the fee agreement off the list, so the two seeded signatures cover
    // everything. With a prescription entered in the practice, a third document would still be
    // open.
    world.prescriptions.add({DocumentsWorld::prescription(true)});
    const auto vm = world.make(u"private"_s, DocumentsWorld::kPrescriptionId);
    EXPECT_TRUE(vm->pagesToSign().isEmpty());
    EXPECT_TRUE(vm->allDocsAlreadySigned());
}

TEST(PatientDocuments, QuestionnaireModeIsHeldWhileTheViewModelLives)
{
    DocumentsWorld world;
    {
        const auto vm = world.make();
        EXPECT_EQ(world.questionnaireMode, 1);
        // The mode is read after dispose() and after the end of the scope, so the check below
        // covers the two together and does not tell which of them let go of it.
        vm->dispose();
    }
    EXPECT_EQ(world.questionnaireMode, 0);
}

// One view model goes through all steps, so each step starts from the state the one before left
// behind, and the steps cannot be reordered or run alone.
TEST(PatientDocuments, ReasonsNotToGoOnComeInOrder)
{
    DocumentsWorld world;
    // Holds back the verdicts until answer() is called. Its first argument is the index of the
    // check in the order of the sign() calls, here 0, 1 and 2.
    world.verifier->holding = true;
    const auto vm = world.make();
    PatientDocumentsScreen screen(vm, PatientDocumentsRouteArgs{.pagesAfter = 1});
    struct Step {
        const char* name;
        std::function<void()> act;
        // Empty means that nothing blocks: the reason is then an empty string and the button is
        // enabled.
        std::optional<DocumentsBlock> block;
        QString reason;
    };
    // The reasons are ranked: unread documents hide the missing place, and the missing place hides
    // the missing signature. A place of blanks counts as none. A scribble leads back to notSigned,
    // while a check without a result (unknown) lets the patient go on.
    const Step steps[] = {
        {"nothing done", [] {}, DocumentsBlock::notRead, u"Bitte lies erst alle Dokumente bis zum Ende durch."_s},
        {"read", [&] { vm->setDocumentsRead(true); }, DocumentsBlock::noPlace, u"Bitte trage zuerst deinen Ort ein."_s},
        {"blank place", [&] { vm->setPlace(u"   "_s); }, DocumentsBlock::noPlace, u"Bitte trage zuerst deinen Ort ein."_s},
        {"place", [&] { vm->setPlace(u"Berlin"_s); }, DocumentsBlock::notSigned, u"Bitte unterschreibe zuerst."_s},
        {"signed, check running", [&] { vm->sign(signaturePng()); }, DocumentsBlock::checking,
         u"Die Unterschrift wird gerade geprüft."_s},
        {"a scribble", [&] { world.verifier->answer(0, SignatureVerdict::scribble); }, DocumentsBlock::notSigned,
         u"Bitte unterschreibe zuerst."_s},
        {"signed again, accepted",
         [&] {
             // Signing and answering share a step because the checking state in between was
             // already tested above. The index is 1, since the scribble used up check 0.
             vm->sign(signaturePng());
             world.verifier->answer(1, SignatureVerdict::signature);
         },
         std::nullopt, QString()},
        {"signed again, check failed",
         [&] {
             // The third check ends undecided. That must not stop a patient who has signed, so the
             // expected block is empty, as after an accepted signature.
             vm->sign(signaturePng());
             world.verifier->answer(2, SignatureVerdict::unknown);
         },
         std::nullopt, QString()},
        {"cleared", [&] { vm->clearSignature(); }, DocumentsBlock::notSigned, u"Bitte unterschreibe zuerst."_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        lumrik::test::drainEvents();
        EXPECT_EQ(vm->continueBlock(), step.block);
        // The view model's flag, the reason shown and the button are separate ways to ask for the
        // same state, and they have to agree after every step.
        EXPECT_EQ(vm->canContinue(), !step.block.has_value());
        EXPECT_EQ(screen.disabledReason(), step.reason);
        EXPECT_EQ(screen.primaryEnabled(), !step.block.has_value());
    }
    EXPECT_EQ(screen.primaryLabel(), u"Weiter"_s);
    // This page is the second and pagesAfter adds one behind it, hence 2 of 3. The number in
    // brackets is that of the documents, here the two practice documents.
    EXPECT_EQ(screen.title(), u"2/3  Dokumente (2)"_s);
}

TEST(PatientDocuments, OnlyTheLatestCheckIsStoredAndClearingDropsALateAnswer)
{
    DocumentsWorld world;
    world.verifier->holding = true;
    const auto vm = world.make();
    // Two checks are now open at the same time, index 0 for the first signature and index 1 for
    // the second.
    vm->sign(signaturePng());
    vm->sign(signaturePng());
    // The newer check answers first. Its verdict counts at once, and the page stops showing a
    // running check although check 0 is still open.
    world.verifier->answer(1, SignatureVerdict::signature);
    EXPECT_EQ(vm->state().signatureVerdict, SignatureVerdict::signature);
    EXPECT_FALSE(vm->state().isVerifyingSignature);
    world.verifier->answer(0, SignatureVerdict::scribble);
    EXPECT_EQ(vm->state().signatureVerdict, SignatureVerdict::signature) << "the earlier check's answer is dropped";
    EXPECT_EQ(vm->fieldStatus(), SignatureFieldStatus::accepted);

    vm->sign(signaturePng());
    EXPECT_EQ(vm->fieldStatus(), SignatureFieldStatus::checking);
    // Cleared while check 2 is running. Its answer arrives afterwards and must not leave a verdict
    // for a signature that no longer exists.
    vm->clearSignature();
    world.verifier->answer(2, SignatureVerdict::signature);
    EXPECT_FALSE(vm->state().signatureVerdict.has_value());
    EXPECT_FALSE(vm->state().isVerifyingSignature);
    EXPECT_FALSE(vm->isSigned());
    EXPECT_EQ(vm->fieldStatus(), SignatureFieldStatus::idle);
}

TEST(PatientDocuments, SavingUploadsOnceFilesEachPdfAndWritesOneRowPerDocument)
{
    DocumentsWorld world;
    world.prescriptions.add({DocumentsWorld::prescription()});
    const auto vm = world.make(u"private"_s, DocumentsWorld::kPrescriptionId);
    // Taken before saving, because pagesToSign() is empty once the rows are written and the loop
    // below still needs kinds and versions.
    const QList<DocumentPage> pages = vm->pagesToSign();
    ASSERT_EQ(pages.size(), 3);
    world.readPlaceAndSign(*vm);
    ASSERT_TRUE(vm->canContinue());
    // Forgets the requests made so far, so that uploads() counts just those of saveAll().
    world.controls.clearRequests();

    // The image's name contains the time in milliseconds. Reading the fake clock right before
    // saving gives the same number the view model uses, as long as the clock is not advanced in
    // between.
    const qint64 nowMs = DateTime::now(world.clock).millisecondsSinceEpoch();
    EXPECT_TRUE(world.run(vm->saveAll()));
    EXPECT_FALSE(vm->state().isSaving);

    const QString path = QString::number(world.officeA) + u'/' + QString::number(world.patientId) + u"/signature_"_s
                         + QString::number(nowMs) + u".png"_s;
    const std::vector<Row> uploads = world.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["path"], Row(path.toStdString()));
    EXPECT_EQ(uploads[0]["contentType"], Row("image/png"));
    EXPECT_EQ(uploads[0]["cacheControl"], Row("3600"));
    EXPECT_EQ(uploads[0]["upsert"], Row(false));
    // Reads the stored object back, which proves that the signature's bytes arrived and not merely
    // that a request was sent.
    EXPECT_EQ(bytesFromStorage(world.run(world.client->download(u"signatures"_s, path))), signaturePng());

    // The three PDFs come from two places: the two practice documents from documentPdf, the fee
    // agreement from feePdf.
    ASSERT_EQ(world.documentPdf->filed.size(), 2u);
    EXPECT_EQ(world.documentPdf->filed[0].place, u"Berlin"_s);
    EXPECT_EQ(world.documentPdf->filed[0].signature, signaturePng());
    ASSERT_EQ(world.feePdf->filed.size(), 1u);
    // The filed fee agreement has to contain the very rows the view model offers for display, so
    // the patient signs what is archived.
    EXPECT_EQ(world.feePdf->filed[0].rows, vm->feeAgreementRows());

    const std::vector<Row> rows = world.signatureRows();
    ASSERT_EQ(rows.size(), 3u);
    for (const DocumentPage& page : pages) {
        SCOPED_TRACE(page.kind.toStdString());
        // Looked up by type, so the test does not depend on the order in which the rows were
        // written.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return r["document_type"] == Row(page.kind.toStdString());
        });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ((*row)["document_version"], Row(page.version.toStdString()));
        // All rows share the one image path, while the PDF path differs by document, for example
        // documents/datenschutz.pdf.
        EXPECT_EQ((*row)["storage_path"], Row(path.toStdString()));
        EXPECT_EQ((*row)["document_pdf_path"], Row((u"documents/"_s + page.kind + u".pdf"_s).toStdString()));
        EXPECT_EQ((*row)["office_id"], Row(world.officeA));
        EXPECT_EQ((*row)["signed_at"], (*row)["created_at"]);
        // Accepts a missing column as well as a null one; only a set review status fails.
        EXPECT_FALSE(row->contains("review_status") && !(*row)["review_status"].is_null());
    }
    // Index 2 is the fee agreement, which is listed behind the two practice documents.
    EXPECT_TRUE(pages[2].version.startsWith(u"hv-77-"_s));
    // Mirrored: the page now has nothing left to sign.
    lumrik::test::drainEvents();
    EXPECT_TRUE(vm->pagesToSign().isEmpty());
}

TEST(PatientDocuments, AFailingArchiveIsLoggedAndItsRowHasNoPdf)
{
    DocumentsWorld world;
    world.documentPdf->failingKinds = {u"datenschutz"_s};
    const auto vm = world.make();
    world.readPlaceAndSign(*vm);
    world.log.clear();
    // Saving still succeeds: a PDF that could not be filed is logged and does not cost the patient
    // the signature row.
    EXPECT_TRUE(world.run(vm->saveAll()));
    const QStringList lines = world.linesStartingWith(u"❌ Datenschutzerklärung konnte nicht abgelegt werden: "_s);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(u"Schrift fehlt"_s));
    // The fake also counts the attempt that failed, so two entries mean that both documents were
    // tried.
    EXPECT_EQ(world.documentPdf->filed.size(), 2u) << "the next document is still filed";
    for (const Row& row : world.signatureRows()) {
        if (row["document_type"] == Row("datenschutz"))
            EXPECT_TRUE(!row.contains("document_pdf_path") || row["document_pdf_path"].is_null());
        else
            EXPECT_EQ(row["document_pdf_path"], Row("documents/einwilligung.pdf"));
    }
}

TEST(PatientDocuments, ARetryAfterAFailedWriteStoresTheImageAndEachPdfOnlyOnce)
{
    DocumentsWorld world;
    const auto vm = world.make();
    world.readPlaceAndSign(*vm);
    world.controls.clearRequests();
    // The filter matches just the insert of the signature rows. Upload and PDFs come before it and
    // succeed, which leaves the half-finished state the retry has to pick up.
    world.controls.failNext(1, BackendError(u"offline"_s),
                            {.kind = RequestKind::Table, .target = u"patient_signature"_s, .operation = u"insert"_s});
    world.log.clear();
    EXPECT_FALSE(world.run(vm->saveAll()));
    EXPECT_EQ(world.linesStartingWith(u"❌ saveAll failed: "_s).size(), 1);
    EXPECT_FALSE(vm->state().isSaving);
    EXPECT_TRUE(vm->isSigned()) << "the signature stays for the retry";
    EXPECT_TRUE(world.signatureRows().empty());

    // Moves the clock so that an image name made anew would differ from the first. The rows must
    // nevertheless point to the path of the first upload.
    world.scheduler.advance(std::chrono::seconds(5));
    EXPECT_TRUE(world.run(vm->saveAll()));
    // Counted over both attempts, as the requests are not cleared in between.
    EXPECT_EQ(world.uploads().size(), 1u);
    EXPECT_EQ(world.documentPdf->filed.size(), 2u);
    const std::vector<Row> rows = world.signatureRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["storage_path"], Row(world.uploads()[0]["path"]));
    EXPECT_EQ(rows[1]["storage_path"], Row(world.uploads()[0]["path"]));
}

TEST(PatientDocuments, AChangedPlaceAfterAFailedWriteSignsAnew)
{
    DocumentsWorld world;
    const auto vm = world.make();
    world.readPlaceAndSign(*vm);
    world.controls.clearRequests();
    world.controls.failNext(1, BackendError(u"offline"_s),
                            {.kind = RequestKind::Table, .target = u"patient_signature"_s, .operation = u"insert"_s});
    EXPECT_FALSE(world.run(vm->saveAll()));
    // The place is part of each PDF, so the files of the first attempt no longer fit and cannot be
    // reused.
    vm->setPlace(u"Potsdam"_s);
    world.scheduler.advance(std::chrono::seconds(5));
    EXPECT_TRUE(world.run(vm->saveAll()));
    EXPECT_EQ(world.uploads().size(), 2u);
    // Two PDFs for each of the two attempts make four; index 3 is the last one of the second
    // attempt and must carry the new place.
    ASSERT_EQ(world.documentPdf->filed.size(), 4u);
    EXPECT_EQ(world.documentPdf->filed[3].place, u"Potsdam"_s);
}

TEST(PatientDocuments, ANewerPracticeTextMakesTheSignatureOutdated)
{
    DocumentsWorld world;
    world.seedCurrentSignature(u"datenschutz"_s);
    world.seedCurrentSignature(u"einwilligung"_s);
    const auto vm = world.make();
    EXPECT_TRUE(vm->allDocsAlreadySigned());
    EXPECT_EQ(PatientDocumentsViewModel::pendingConsentCount(world.office, {}, vm->state().existingSignatures), 0);

    OfficeDocument text;
    text.id = 1;
    text.officeId = world.officeA;
    text.type = u"datenschutz"_s;
    text.title = u"Datenschutz"_s;
    text.content = u"Unsere neue Datenschutzerklärung."_s;
    // The practice now has its own text for one of the two documents, which changes that
    // document's version. The seeded signature was made for the old version and stops counting,
    // while the consent's stays current.
    world.documents.add({text});
    lumrik::test::drainEvents();
    EXPECT_EQ(kinds(vm->pagesToSign()), QStringList{u"datenschutz"_s});
    EXPECT_FALSE(vm->allDocsAlreadySigned());
    // These helpers are static and see nothing of the view model's streams, so the new text has to
    // be passed in for them to reach the same result as the page.
    EXPECT_EQ(PatientDocumentsViewModel::consentStatusFor(u"datenschutz"_s, world.office, {text},
                                                          vm->state().existingSignatures),
              ConsentStatus::outdated);
    EXPECT_EQ(PatientDocumentsViewModel::pendingConsentCount(world.office, {text}, vm->state().existingSignatures), 1);
}

TEST(PatientDocuments, WithEverythingCurrentThePageShowsASpinnerAndGoesOnWithoutWriting)
{
    DocumentsWorld world;
    world.seedCurrentSignature(u"datenschutz"_s);
    world.seedCurrentSignature(u"einwilligung"_s);
    const auto vm = world.make();
    world.controls.clearRequests();
    std::vector<PageRouteInfo> pushed;
    std::vector<std::optional<QVariant>> completed;
    PatientDocumentsScreen::Navigation navigation{
        .push = [&](PageRouteInfo route) {
            pushed.push_back(route);
            return answerTrue();
        },
        .complete = [&](std::optional<QVariant> result) { completed.push_back(result); },
    };
    // Nobody presses a button in this test: with nothing left to sign, the page starts the next
    // step by itself.
    PatientDocumentsScreen screen(vm, PatientDocumentsRouteArgs{.pageOffset = 1, .pagesAfter = 1}, {}, navigation);
    EXPECT_TRUE(screen.showsSpinner());
    settle(world);
    ASSERT_EQ(pushed.size(), 1u) << "the page went on by itself, once";
    EXPECT_EQ(pushed[0].name, PatientQuestionnaireRoute::kName);
    const auto* next = pushed[0].argsAs<PatientQuestionnaireRouteArgs>();
    ASSERT_NE(next, nullptr);
    // The counters move on by one page: offset 1 becomes 2, and one page after becomes none.
    EXPECT_EQ(next->pageOffset, 2);
    EXPECT_EQ(next->pagesAfter, 0);
    // The true with which the pushed page ended is handed on as this page's own result.
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], QVariant(true));
    EXPECT_TRUE(world.uploads().empty());
    // These are the two seeded rows, so going on has added none.
    EXPECT_EQ(world.signatureRows().size(), 2u);
}

TEST(PatientDocuments, AFailedSaveToastsAndThePageStays)
{
    DocumentsWorld world;
    const auto vm = world.make();
    std::vector<std::optional<QVariant>> completed;
    PatientDocumentsScreen screen(vm, PatientDocumentsRouteArgs{.pageOffset = 1, .pagesAfter = 0}, {},
                                  {.push = {}, .complete = [&](std::optional<QVariant> r) { completed.push_back(r); }});
    EXPECT_EQ(screen.primaryLabel(), u"Fertig"_s);
    EXPECT_EQ(screen.title(), u"2/2  Dokumente (2)"_s);
    world.readPlaceAndSign(*vm);
    ASSERT_TRUE(screen.primaryEnabled());
    // Fails one storage request, which is the upload of the signature image, so saving stops
    // before any row is written.
    world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Storage});
    screen.onFertig();
    settle(world);
    EXPECT_TRUE(completed.empty());
    ASSERT_FALSE(world.toasts->shown.empty());
    EXPECT_EQ(world.toasts->shown.back(), u"error: Unterschrift konnte nicht gespeichert werden. Bitte erneut versuchen."_s);
    EXPECT_TRUE(screen.primaryEnabled());

    // The injected failure was meant for one request and is used up. The same signature can be
    // saved without signing again.
    screen.onFertig();
    settle(world);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], QVariant(true));
    EXPECT_EQ(world.signatureRows().size(), 2u);
}
