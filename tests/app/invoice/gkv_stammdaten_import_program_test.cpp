// The program as an administrator uses it: the statutory master-data import opened through the running
// program's router, an insurer list pasted and imported, the result in the backend, and the screen saved as
// a picture (tests/screenshots/ of the build).

#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/gkv_import/gkv_stammdaten_import_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "tests/app/shell/program_world.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

// The backend is filled and the user signed in before the program starts, so it comes up with an
// administrator's session already in place. The test then drives the real widgets and checks both
// the counts on the screen and the rows left in the backend.
TEST(GkvStammdatenImportProgram, AnAdministratorImportsTheInsurerList)
{
    lumrik::test::ProgramWorld world;
    world.privacyAcceptedOnThisDevice();
    const AuthUser user = world.backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
    // The insert returns the stored row, because the id the backend gave the office is needed for
    // the profile and the insurer below.
    const Row office = world.await(world.service->from(u"office"_s)
                                       .insert(Row{{"name", "Praxis A"},
                                                   {"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                                       .single());
    const qint64 officeId = office["id"].get<qint64>();
    world.await(world.service->from(u"user_profile"_s).insert(backend_test::BackendWorld::profile(user, officeId)).single());
    // This insurer is absent from the pasted list, so its disappearance at the end shows that the
    // import replaces the list and does not just add to it.
    world.await(world.service->from(u"health_insurer"_s)
                    .insert(Row{{"office_id", officeId}, {"name", "Alte Kasse"}, {"ik", "100000001"}})
                    .single());
    world.await(world.backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
    drainEvents();
    world.startProgram();
    ASSERT_NE(world.practiceApp(), nullptr);

    detach(world.router().push(GkvStammdatenImportRoute()));
    world.settle();
    // The cast gives null for a page of another type, which is how a placeholder page would be
    // noticed.
    auto* screen = dynamic_cast<GkvStammdatenImportScreen*>(world.router().topPage());
    ASSERT_NE(screen, nullptr) << "the import screen, not a placeholder, is the route's page";

    auto* editor = qobject_cast<QPlainTextEdit*>(screen->field(GkvImportSection::insurers)->editor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // After the header come two rows with an IK and one without. The first two give the 2
    // imported, the last gives the 1 skipped.
    editor->insertPlainText(u"ik;name;vknr\n108310400;AOK Bayern;\n101575519;Techniker Krankenkasse;\n;ohne IK;"_s);
    QTest::mouseClick(screen->importButton(GkvImportSection::insurers)->button(), Qt::LeftButton);
    world.settle();

    EXPECT_EQ(screen->resultText(GkvImportSection::insurers)->text(), u"2 importiert, 1 übersprungen"_s);
    QStringList live;
    // Only rows not flagged as deleted are read, so the check holds whether the old insurer is
    // flagged or removed.
    for (const Row& row : world.await(world.service->from(u"health_insurer"_s).select().eq(u"deleted"_s, false).list()))
        live << QString::fromStdString(row["name"].get<std::string>());
    // The query asks for no order, so the names are sorted before they are compared with a fixed
    // list.
    live.sort();
    EXPECT_EQ(live, (QStringList{u"AOK Bayern"_s, u"Techniker Krankenkasse"_s})) << "the earlier list replaced";

    // Nothing lies over the page: the lock a restored session starts with fades on the window system's clock.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return world.practiceApp()->layers().topmostCover() == nullptr; }));
    const QImage picture = world.root.window()->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(1280, 800));
    EXPECT_TRUE(lumrik::test::saveAudited(picture, world.root.window(), lumrik::test::programScreenshotPath(u"gkv-stammdaten-import.png"_s)));
}
