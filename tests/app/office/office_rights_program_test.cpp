// The rights matrix in the running program: the demo practice's administrator opens "Praxis" → "Benutzer
// und Geräte", unticks "Patienten und Rezepte löschen" for "Empfang", and the practice row stores that
// deviation; "Standard wiederherstellen" takes it back. Pictured in tests/screenshots/ of the build.

#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/rights/role_permissions_section.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "tests/app/office/office_program_support.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;

// The test walks one right through a full round trip, and after each click it compares three
// things: the box, the reset button and the stored column. The steps build on each other, since
// the reset only has something to take back once the first click has written a deviation.
TEST(OfficeRightsProgram, AnAdministratorNarrowsTheReceptionAndResetsTheRights)
{
    lumrik::test::DemoPracticeProgram program(QSize(1400, 900));
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    const qint64 officeId = *office->viewModel().state().office->id;
    const int index = office->tabKeys().indexOf(u"benutzer"_s);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"benutzer"_s));
    RolePermissionsSection* rights = office->rolePermissionsSection();
    ASSERT_NE(rights, nullptr);
    ASSERT_TRUE(rights->isVisible());

    CheckboxDefault* box = rights->checkbox(UserRole::receptionist, OfficePermission::deleteRecords);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->value()) << "the reception's default";
    EXPECT_FALSE(rights->resetButton()->isVisible());
    // Climbs to the nearest enclosing scroll area and brings the box into its viewport, with
    // margins of 50 and 200 pixels, so that the click below lands on a box that is in view.
    for (QWidget* up = rights->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(box, 50, 200);
            break;
        }
    }
    QTest::mouseClick(box, Qt::LeftButton);
    program.settle(20);

    // Each call selects and decrypts the row anew, so the checks see what reached the backend, not
    // what the view model holds.
    auto stored = [&] {
        return decryptEntityJson(
            u"office"_s, program.await(program.service->from(u"office"_s).select().eq(u"id"_s, officeId).single()))["role_permissions"];
    };
    // Only the deviation is stored, as one role with one key; rights still at their default do not
    // appear.
    EXPECT_EQ(stored(), (Row{{"receptionist", {{"delete_records", false}}}}));
    EXPECT_FALSE(box->value());
    EXPECT_TRUE(rights->resetButton()->isVisible());
    program.save(u"office_rights.png"_s);

    // resetButton() yields an outer widget, and the click has to go to the KitButton inside it.
    KitButton* reset = rights->resetButton()->findChild<KitButton*>();
    ASSERT_NE(reset, nullptr);
    QTest::mouseClick(reset, Qt::LeftButton);
    program.settle(20);
    // Resetting leaves null in the column, not an empty object or a stored true.
    EXPECT_TRUE(stored().is_null());
    EXPECT_TRUE(box->value());
    EXPECT_FALSE(rights->resetButton()->isVisible());
}
