// The program with the embedded backend on a fresh data folder and a fake clock: a practice user signs in,
// a signed letterhead document is filed among a patient's documents, the viewer route opens it (as the
// patient record's documents will), "Drucken" on a machine without a printer says so and offers the save
// dialog, a confirmed "Löschen" closes it, and the viewer, a thumbnail of the same document and a letterhead
// sample's first page are saved as pictures (tests/screenshots/ of the build).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include "app/data/di/service_locator.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/pdf/pdf_thumbnail.h"
#include "app/ui/shared/views/pdf/qt_pdf_output.h"
#include "app/ui/shared/views/pdf/pdf_viewer_screen.h"
#include "tests/app/documents/documents_world.h"
#include "tests/app/documents/letterhead_sample.h"
#include "tests/app/shell/program_world.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

QImage sampleLogo()
{
    QImage logo(340, 140, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x08, 0x81, 0x77));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(10, 20, 100, 100));
    painter.setPen(QColor(0x0E, 0x3D, 0x4F));
    QFont font = painter.font();
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(125, 20, 215, 100), Qt::AlignVCenter, u"PRAXIS"_s);
    painter.end();
    return logo;
}

QImage sampleSignature()
{
    QImage signature(360, 120, QImage::Format_ARGB32);
    signature.fill(Qt::transparent);
    QPainter painter(&signature);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1A, 0x2B, 0x6D), 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath path(QPointF(12, 80));
    path.cubicTo(60, 10, 90, 110, 140, 60);
    path.cubicTo(170, 30, 200, 100, 250, 50);
    path.cubicTo(280, 25, 320, 70, 348, 40);
    painter.drawPath(path);
    painter.end();
    return signature;
}


QCoro::Task<bool> deleted()
{
    co_return true;
}

KitButton* buttonLabelled(QWidget* root, const QString& label)
{
    for (KitButton* button : root->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

TEST(PdfViewerProgram, AFiledDocumentOpensInTheViewerAndIsPictured)
{
    lumrik::test::ProgramWorld world;
    world.privacyAcceptedOnThisDevice();
    const AuthUser user = world.backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
    const Row office = world.await(world.service->from(u"office"_s)
                                       .insert(Row{{"name", "Praxis A"}, {"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                                       .single());
    const qint64 officeId = office["id"].get<qint64>();
    world.await(world.service->from(u"user_profile"_s).insert(backend_test::BackendWorld::profile(user, officeId)).single());
    const Row patient = world.await(world.service->from(u"patient"_s)
                                        .insert(Row{{"first_name", "Erika"}, {"last_name", "Mustermann"}, {"office_id", officeId}})
                                        .single());
    world.await(world.backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
    drainEvents();
    world.startProgram();
    ASSERT_NE(world.practiceApp(), nullptr);

    // A signed consent on the practice's letterhead, two pages long, filed among the patient's documents.
    const BrandedDocumentPdf frame = BrandedDocumentPdf::load(
        documents_test::sampleOffice(), documents_test::encodedImage(sampleLogo(), "PNG"));
    const QByteArray signature = documents_test::encodedImage(sampleSignature(), "PNG");
    const QByteArray pdf = documents_test::letterheadSamplePdf(frame, 14, signature);
    const std::optional<PatientImage> filed = world.await(getIt().get<PatientImageService>().createDocument(
        pdf, patient["id"].get<qint64>(), {.title = u"Einwilligung Datenverarbeitung"_s}));
    ASSERT_TRUE(filed && filed->imageUrl);

    // Opened as the patient record's documents open it: with renaming and deleting.
    int renames = 0;
    int deletes = 0;
    world.router().navigate(PdfViewerRoute({
        .url = *filed->imageUrl,
        .title = *filed->title,
        .onRename = std::make_shared<const std::function<void()>>([&renames] { ++renames; }),
        .onDelete = std::make_shared<const std::function<QCoro::Task<bool>()>>([&deletes] {
            ++deletes;
            return deleted();
        }),
    }));
    world.settle();
    QWidget* page = world.router().topPage();
    ASSERT_NE(page, nullptr);
    auto* viewer = qobject_cast<PdfViewerScreen*>(page);
    if (!viewer)
        viewer = page->findChild<PdfViewerScreen*>();
    ASSERT_NE(viewer, nullptr) << "the viewer, not a placeholder";
    EXPECT_EQ(viewer->errorText(), QString());
    EXPECT_EQ(viewer->shownPageCount(), 2);
    // The unlock after signing in plays on the window system's animation clock.
    if (auto* lock = world.practiceApp()->findChild<AppLockOverlay*>()) {
        EXPECT_TRUE(lumrik::test::runUntil([lock] { return !lock->isAnimating() && !lock->isVisible(); }));
    }
    const QImage shown = world.root.window()->grab().toImage();
    EXPECT_TRUE(shown.save(lumrik::test::programScreenshotPath(u"pdf-viewer.png"_s)));

    // Without a printer: the user is told, and the save dialog takes the document instead.
    if (!QtPdfOutput::hasPrinter()) {
        KitButton* print = buttonLabelled(viewer, u"Drucken"_s);
        ASSERT_NE(print, nullptr);
        QTest::mouseClick(print, Qt::LeftButton);
        world.settle(5);
        bool told = false;
        for (ToastWidget* toast : world.root.window()->findChildren<ToastWidget*>())
            told = told || toast->content().message.startsWith(u"Kein Drucker eingerichtet."_s);
        EXPECT_TRUE(told);
        QFileDialog* dialog = documents_test::openFileDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), u"Dokument speichern"_s);
        EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(u"Einwilligung Datenverarbeitung.pdf"_s));
        static_cast<QDialog*>(dialog)->reject();
        world.settle(5);
    }

    // Renaming is the owner's; a deletion the owner confirms closes the viewer.
    KitButton* rename = buttonLabelled(viewer, u"Umbenennen"_s);
    KitButton* remove = buttonLabelled(viewer, u"Löschen"_s);
    ASSERT_TRUE(rename && remove);
    QTest::mouseClick(rename, Qt::LeftButton);
    QTest::mouseClick(remove, Qt::LeftButton);
    world.settle(5);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(deletes, 1);
    EXPECT_NE(world.router().top()->name, PdfViewerRoute::kName);

    // The thumbnail of the same document, as the document lists will show it.
    PdfThumbnail::clearCache();
    QWidget frameWindow;
    frameWindow.resize(160, 226);
    auto* thumbnail = new PdfThumbnail(*filed->imageUrl, getIt().getShared<BackendClient>(), ImageFit::cover, &frameWindow);
    thumbnail->setGeometry(frameWindow.rect());
    frameWindow.show();
    world.settle(10);
    ASSERT_FALSE(thumbnail->image().isNull());
    EXPECT_TRUE(lumrik::test::saveAudited(frameWindow.grab().toImage(), &frameWindow, lumrik::test::programScreenshotPath(u"pdf-thumbnail.png"_s)));
    PdfThumbnail::clearCache();

    // A one-page sample: frame, footer and signature row on one page.
    const QImage firstPage = lumrik::test::PdfProbe(documents_test::letterheadSamplePdf(frame, 8, signature)).render(0, 110);
    EXPECT_TRUE(firstPage.save(lumrik::test::programScreenshotPath(u"pdf-letterhead.png"_s)));
}
