// Scanning a prescription in the running program: an administrator creates a statutory prescription for a
// patient, opens the scanner from "Rezept jetzt scannen", picks a file on the "Hochladen" tab (this machine
// has no camera), declines the AI when the device cannot read text, and the image is stored with the
// prescription. The prescription's other last name then shows the card that takes it over (pictures in
// tests/screenshots/ of the build).

#include <deque>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTabBar>

#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_diff_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_scanner.h"
#include "app/ui/office/screens/patients/detail/tabs/prescriptions_tab.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/office/screens/invoice/views/invoice_auto_reminder_settings_tab.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "tests/app/invoice/invoice_tab_opening.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;

namespace {

class QueuedScanFiles final : public FilePicker {
public:
    std::deque<PickedImageFile> next;

    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList) override
    {
        if (next.empty())
            co_return std::nullopt;
        PickedImageFile file = next.front();
        next.pop_front();
        co_return file;
    }
};

// A form as a phone would photograph it: a pink sheet with a few printed lines.
QByteArray formPicture()
{
    QImage image(1200, 850, QImage::Format_RGB32);
    image.fill(QColor(0xF6, 0xD5, 0xDC));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(u"DejaVu Sans"_s, 28);
    painter.setFont(font);
    painter.drawText(QPoint(60, 120), u"AOK Bayern"_s);
    painter.drawText(QPoint(60, 200), u"Heilmittelverordnung 13"_s);
    painter.drawText(QPoint(60, 280), u"Zorn-Berg, Mia"_s);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool chooseOption(DemoPracticeProgram& world, QWidget* root, const QString& name, const QString& label)
{
    for (FieldDropDownBase* dropDown : root->findChildren<FieldDropDownBase*>(name)) {
        if (!dropDown->isVisible())
            continue;
        dropDown->openList();
        world.settle(5);
        PopupLayer* list = dropDown->list();
        if (!list)
            return false;
        for (BaseText* text : list->findChildren<BaseText*>()) {
            if (text->text() == label) {
                QTest::mouseClick(text, Qt::LeftButton);
                world.settle(20);
                return true;
            }
        }
    }
    return false;
}

template<class T>
T* shownInWindow(DemoPracticeProgram& world)
{
    for (T* widget : world.root.window()->findChildren<T*>()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

TEST(PrescriptionScanProgram, AnUploadedFormIsKeptWhenTheDeviceCannotReadIt)
{
    DemoPracticeProgram world(QSize(1400, 900));
    auto files = std::make_shared<QueuedScanFiles>();
    getIt().registerSingleton<FilePicker>(files);
    const Row office = world.await(world.service->from(u"office"_s).select().single());
    world.await(world.service->from(u"office"_s).update(Row{{"scan_engine", "ocr"}}).eq(u"id"_s, office["id"]).list());
    world.settle(20);

    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    tapFirstRow(world, world.shown<PatientsScreen>()->table());
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    const int tab = int(page->tabLabels().indexOf(u"Rezepte / Termine"_s));
    ASSERT_GE(tab, 0);
    page->selectTab(tab);
    world.settle();
    ASSERT_TRUE(clickLabel(world, page, u"Rezept erstellen"_s));
    auto* record = world.top<PrescriptionDetailScreen>();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(chooseOption(world, record, u"Versichert"_s, u"Gesetzlich"_s));
    const QString lastName = record->viewModel().state().patient.patient.lastName;
    record->viewModel().field(PrescriptionFormField::lastName).setText(lastName + u"-Berg"_s);
    world.settle();
    EXPECT_TRUE(record->actionLabels().contains(u"Scannen"_s)) << "offered while editing";

    ASSERT_TRUE(clickLabel(world, record, u"Rezept jetzt scannen"_s));
    world.settle(20);
    auto* scanner = shownInWindow<PrescriptionScanner>(world);
    ASSERT_NE(scanner, nullptr) << "the scanner opens in a dialog";
    CaptureTabs* tabs = scanner->captureTabs();
    if (tabs->sources().front() == CaptureSource::camera)
        GTEST_SKIP() << "this machine has a camera; the file tab is for machines without one";
    ASSERT_EQ(tabs->sources(), (std::vector<CaptureSource>{CaptureSource::scanner, CaptureSource::upload}));
    tabs->selectSource(CaptureSource::upload);
    world.settle(10);
    world.save(u"prescription_scanner.png"_s);

    files->next.push_back({u"rezept.png"_s, formPicture()});
    ASSERT_TRUE(clickLabel(world, scanner, u"Datei auswählen"_s));
    world.settle(30);
    // The program has no text recognition here: the question comes while the form is analysed.
    EXPECT_TRUE(scanner->isAnalysing());
    EXPECT_EQ(scanner->messageText(), u"Rezept wird analysiert."_s);
    world.save(u"prescription_analysing.png"_s);
    ASSERT_TRUE(clickLabel(world, world.root.window(), u"Nur Bild übernehmen"_s)) << "the question about the AI";
    world.settle(60);

    EXPECT_FALSE(toastShown(world, u"Die Funktion"_s, true)) << "no AI without consent";
    EXPECT_EQ(shownInWindow<PrescriptionScanner>(world), nullptr) << "the dialog closed";
    EXPECT_TRUE(toastShown(world, u"Rezept gescannt und gespeichert."_s));
    ASSERT_TRUE(record->viewModel().state().prescription);
    const Prescription& saved = record->viewModel().state().prescription->prescription;
    EXPECT_TRUE(saved.scanImagePath.has_value()) << "the picture is stored with the prescription";
    EXPECT_EQ(saved.lastName, lastName + u"-Berg"_s);
    EXPECT_TRUE(record->actionLabels().isEmpty() || !record->actionLabels().contains(u"Scannen"_s));

    // The other last name: the card that takes it over.
    PatientDiffSection* diff = record->content()->patientDiff();
    ASSERT_NE(diff, nullptr);
    ASSERT_EQ(diff->shownEntries().size(), 1u);
    EXPECT_EQ(diff->shownEntries().front().key, u"last_name"_s);
    world.save(u"patient_diff.png"_s);
}
