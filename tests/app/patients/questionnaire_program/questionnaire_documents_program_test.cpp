// The documents page of the questionnaire in the running program: opened for a new patient of the demo
// practice, the patient reads both documents to the end, types the place, signs with the mouse and
// finishes; the page closes with true and the embedded backend holds one row per document over one
// stored signature image. The page before finishing is saved as a picture (tests/screenshots/ of the
// build).

#include <QLineEdit>
#include <QScrollBar>

#include "app/data/entities/patient.h"
#include "app/data/services/office/office_service.h"
#include "app/ui/office/screens/patients/questionnaire/patient_documents_screen.h"
#include "app/ui/office/screens/patients/questionnaire/signature_section.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/read_to_end_list_view.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using lumrik::test::DemoPracticeProgram;

namespace {

KitButton* barButton(PatientDocumentsScreen* screen, const QString& label)
{
    for (KitButton* button : screen->frame()->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisibleTo(screen))
            return button;
    }
    return nullptr;
}

} // namespace

TEST(QuestionnaireDocumentsProgram, APatientReadsSignsAndFinishesAndOneRowPerDocumentIsWritten)
{
    DemoPracticeProgram world(QSize(1280, 800));
    const qint64 officeId = world.await(getIt().get<OfficeService>().getOfficeId());
    const Row stored = world.await(world.service->from(u"patient"_s)
                                       .insert(Row{{"office_id", officeId},
                                                   {"first_name", "Erika"},
                                                   {"last_name", "Muster"},
                                                   {"insurance_type", "law"}})
                                       .single());
    world.settle(20);
    const Patient patient = Patient::fromJson(stored);
    ASSERT_TRUE(patient.id);

    PatientDocumentsRouteArgs args;
    args.patientId = patient.id;
    args.patientWithDetails = std::make_shared<const PatientWithDetails>(PatientWithDetails{patient, std::nullopt, std::nullopt});
    args.pageOffset = 1;
    args.pagesAfter = 0;
    QCoro::Task<std::optional<QVariant>> opened = world.router().push(PatientDocumentsRoute(args));
    world.settle(20);
    auto* screen = world.top<PatientDocumentsScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), u"2/2  Dokumente (2)"_s);
    EXPECT_FALSE(screen->showsSpinner());
    SignatureSection* signature = screen->signatureSection();
    ASSERT_NE(signature, nullptr);
    EXPECT_TRUE(signature->isLocked());
    EXPECT_EQ(screen->disabledReason(), u"Bitte lies erst alle Dokumente bis zum Ende durch."_s);
    EXPECT_FALSE(world.router().maybePop()) << "back navigation is refused";

    // Read to the end.
    ReadToEndListView* list = screen->list();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    world.settle(5);
    EXPECT_FALSE(signature->isLocked());

    // The place, then the signature with the mouse.
    lumrik::test::ProgramWorld::type(signature->placeField()->lineEdit(), u"Berlin"_s);
    world.settle(2);
    SignaturePad* pad = signature->pad();
    ASSERT_TRUE(pad->isVisible());
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(60, 90));
    for (int x = 70; x <= 260; x += 10)
        QTest::mouseMove(pad, QPoint(x, 90 - (x % 40) / 2));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(260, 84));
    world.settle(10);
    // Without the AI service the check ends unknown: nothing is shown and nothing blocks.
    EXPECT_EQ(signature->statusText(), QString());
    EXPECT_TRUE(screen->primaryEnabled());
    world.save(u"questionnaire_documents.png"_s);

    KitButton* finish = barButton(screen, u"Fertig"_s);
    ASSERT_NE(finish, nullptr);
    finish->click();
    world.settle(30);
    ASSERT_TRUE(opened.isReady());
    const std::optional<QVariant> result = world.await(std::move(opened));
    EXPECT_EQ(result, QVariant(true));
    EXPECT_EQ(world.top<PatientDocumentsScreen>(), nullptr);

    const std::vector<Row> rows = world.await(
        world.service->from(u"patient_signature"_s).select().eq(u"patient_id"_s, Row(*patient.id)).list());
    ASSERT_EQ(rows.size(), 2u);
    QStringList types;
    for (const Row& row : rows)
        types << QString::fromStdString(row["document_type"].get<std::string>());
    types.sort();
    EXPECT_EQ(types, (QStringList{u"datenschutz"_s, u"einwilligung"_s}));
    const QString path = QString::fromStdString(rows[0]["storage_path"].get<std::string>());
    EXPECT_EQ(rows[1]["storage_path"], rows[0]["storage_path"]);
    EXPECT_TRUE(path.startsWith(QString::number(officeId) + u'/' + QString::number(*patient.id) + u"/signature_"_s));
    EXPECT_FALSE(world.await(world.service->download(u"signatures"_s, path)).isEmpty());
}
