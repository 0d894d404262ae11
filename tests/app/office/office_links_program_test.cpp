// "Praxis" → "Stammdaten" in the running program with the demo practice, as its administrator: the tiles of
// the own sender domain and of the bank link, each tapped on the embedded backend, which has neither a DNS
// service nor a bank interface; both say so. Pictured in tests/screenshots/ of the build.

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/detail/office_detail_screen.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/views/link_tiles.h"
#include "app/ui/office/screens/office/views/office_details_section.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "tests/app/office/office_program_support.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;

namespace {

// Clicks the shown kit button with that label inside `within`.
bool press(lumrik::test::DemoPracticeProgram& program, QWidget* within, const QString& label)
{
    program.settle(2);
    for (KitButton* button : within->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            program.settle(20);
            return true;
        }
    }
    return false;
}

} // namespace

TEST(OfficeLinksProgram, TheDomainAndBankTilesShowWhyTheyCannotConnectHere)
{
    lumrik::test::DemoPracticeProgram program(QSize(1400, 900));
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->currentTab(), u"stammdaten"_s);

    // The practice's own address, entered in the master-data editor.
    ASSERT_TRUE(press(program, program.root.window(), u"Bearbeiten"_s));
    OfficeDetailScreen* editor = program.top<OfficeDetailScreen>();
    ASSERT_NE(editor, nullptr);
    FieldText* email = editor->section()->field(OfficeField::email);
    ASSERT_NE(email, nullptr);
    email->lineEdit()->selectAll();
    program.type(email->lineEdit(), u"info@praxis-morgenrot.de"_s);
    program.settle(5);
    ASSERT_TRUE(press(program, editor, u"Speichern"_s));
    program.settle(30);
    ASSERT_EQ(program.top<OfficeDetailScreen>(), nullptr);

    EmailDomainTile* domain = office->emailDomainTile();
    BankLinkTile* bank = office->bankLinkTile();
    ASSERT_NE(domain, nullptr);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(domain->isVisible());
    ASSERT_TRUE(press(program, domain, u"Domain verbinden"_s));
    EXPECT_TRUE(lumrik::test::runUntil(
        [&] { return invoice_test::toastShown(program, u"Domain-Anbindung fehlgeschlagen. Bitte erneut versuchen."_s); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(office->viewModel().state().emailDomainConnecting);

    QScrollArea* scroll = nullptr;
    for (QWidget* parent = bank->parentWidget(); parent && !scroll; parent = parent->parentWidget())
        scroll = qobject_cast<QScrollArea*>(parent);
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(bank, 0, 120);
    program.settle(5);
    ASSERT_TRUE(press(program, bank, u"Konto verbinden"_s));
    EXPECT_TRUE(lumrik::test::runUntil(
        [&] { return invoice_test::toastShown(program, u"Die Bank-Schnittstelle ist serverseitig nicht konfiguriert."_s); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(office->viewModel().state().bankConnecting);
    program.settle(10);
    program.save(u"office_master_data_tiles.png"_s);
}
