// The tab "Benutzer und Geräte" of the practice page in the running program with the demo practice: a
// receptionist without login created with her PIN, an address invited (its sign-in link in the outbox), and
// this device in the devices list. Pictured in tests/screenshots/ of the build.

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/devices/devices_section.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/users/users_section.h"
#include "app/ui/office/screens/office/users_devices_page.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "tests/app/office/office_program_support.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;

namespace {

// Adds three helpers to the demo program: pressing a button by its label, finding the PIN dialog
// on screen and reading the stored profiles. The window is 1400 by 900, which is also the size of
// the picture saved at the end.
struct UsersProgram : lumrik::test::DemoPracticeProgram {
    UsersProgram() : DemoPracticeProgram(QSize(1400, 900)) {}

    // Clicks the first descendant of `holder` with exactly this label that is both visible and
    // enabled, then lets the program settle. It returns false when there is none, so the caller's
    // assertion fails at the button rather than at a later step.
    bool pressIn(QWidget* holder, const QString& label)
    {
        for (KitButton* button : holder->findChildren<KitButton*>()) {
            if (button->text() == label && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                settle(20);
                return true;
            }
        }
        return false;
    }
    // Searches from the window rather than from the users section, since the dialog need not be a
    // child of that section. Dialogs that exist but are hidden are passed over; null means none is
    // open.
    PinEntryDialog* openPinDialog() const
    {
        for (PinEntryDialog* dialog : root.window()->findChildren<PinEntryDialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    // Reads the table through the service, so the test judges what was stored and not what the
    // section shows.
    std::vector<Row> profiles()
    {
        return await(service->from(u"user_profile"_s).select().list());
    }
};

} // namespace

TEST(UsersDevicesProgram, AReceptionistWithAPinAndAnInvitedAddress)
{
    UsersProgram program;
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    // `indexOf` gives -1 for a missing key, which is why 0 already counts as found.
    const int index = office->tabKeys().indexOf(u"benutzer"_s);
    ASSERT_GE(index, 0) << "an administrator sees the users tab";
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"benutzer"_s));
    auto* page = office->findChild<UsersDevicesPage*>();
    ASSERT_NE(page, nullptr) << "the tab shows the users, not a placeholder";
    ASSERT_TRUE(page->isVisible());

    // "Eva Empfang": created without login, her 4-digit PIN typed twice.
    UsersSection* users = page->users();
    ASSERT_GE(users->rows().size(), 1u) << "the signed-in administrator is listed";
    lumrik::test::ProgramWorld::type(users->firstNameField()->lineEdit(), u"Eva"_s);
    lumrik::test::ProgramWorld::type(users->lastNameField()->lineEdit(), u"Empfang"_s);
    ASSERT_TRUE(program.pressIn(users, u"Empfang erstellen"_s));
    // The dialog is looked up again in each round because the first one may be gone by then. No
    // confirming button is pressed: entering the fourth digit has to move on by itself.
    for (int round = 0; round < 2; ++round) {
        PinEntryDialog* pin = program.openPinDialog();
        ASSERT_NE(pin, nullptr) << "the new PIN, typed twice";
        lumrik::test::ProgramWorld::type(pin->field(), u"4719"_s);
        program.settle(20);
    }
    EXPECT_TRUE(invoice_test::toastShown(program, u"PIN für Eva Empfang gespeichert."_s));
    // Stays null unless a profile matches, which the `is_object` check then reports.
    Row eva;
    for (const Row& row : program.profiles()) {
        if (row.value("first_name", Row()) == Row("Eva"))
            eva = row;
    }
    ASSERT_TRUE(eva.is_object()) << "stored on the backend";
    EXPECT_EQ(eva.value("role", Row()), Row("receptionist"));
    EXPECT_TRUE(eva.value("unlock_pin_hash", Row()).is_string());
    EXPECT_TRUE(users->firstNameField()->lineEdit()->text().isEmpty()) << "the fields clear once created";
    // The list may catch up later than the stored row, so it is polled instead of read once.
    EXPECT_TRUE(lumrik::test::runUntil([&] {
        for (const office_users::UserRow& row : users->rows()) {
            if (row.name() == u"Eva Empfang")
                return true;
        }
        return false;
    }));

    // An invitation: the row appears and the address has its sign-in link.
    InvitationsSection* invitations = page->invitations();
    lumrik::test::ProgramWorld::type(invitations->emailField()->lineEdit(), u"neu@praxis-a.de"_s);
    ASSERT_TRUE(program.pressIn(invitations, u"Einladen"_s));
    EXPECT_TRUE(invoice_test::toastShown(program, u"Einladung an neu@praxis-a.de gesendet."_s));
    EXPECT_TRUE(lumrik::test::runUntil([&] { return invitations->invitations().size() == 1; }));
    // The wait above does not end the test when it fails, and `front()` on an empty list is
    // undefined, hence the assertion.
    ASSERT_EQ(invitations->invitations().size(), 1u);
    EXPECT_EQ(invitations->invitations().front().email, u"neu@praxis-a.de"_s);
    bool linked = false;
    // The results are joined with "or", so other mails in the outbox do not matter.
    for (const OutboxMail& mail : program.backend->outbox())
        linked = linked || (mail.recipient == u"neu@praxis-a.de" && !mail.link.isEmpty());
    EXPECT_TRUE(linked) << "the sign-in link stands in the outbox";

    program.settle(30);
    program.save(u"office_users_devices.png"_s);
}
