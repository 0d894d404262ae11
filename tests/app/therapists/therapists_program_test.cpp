// The therapists and the practice's meetings in the running program with the demo practice: the
// "Therapeuten" tab with the demo therapists, a therapist's page with a changed telephone number, a new
// therapist, the record history of the admin section, and a meeting created on the "Praxis" tab. Pictured in tests/screenshots/ of the build.

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/meetings_section.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_screen.h"
#include "app/ui/office/screens/therapists/detail/therapist_main_data.h"
#include "app/ui/office/screens/therapists/therapists_screen.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "tests/app/office/office_program_support.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using therapist_detail::TherapistDetailScreen;
using therapist_detail::TherapistField;

namespace {

struct TherapistsProgram : lumrik::test::DemoPracticeProgram {
    TherapistsProgram() : DemoPracticeProgram(QSize(1400, 900)) {}

    // Clicks the shown button with that label, as a user would; false when none shows.
    bool pressButton(const QString& label)
    {
        settle(2);
        for (KitButton* button : root.window()->findChildren<KitButton*>()) {
            if (button->text() == label && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                settle(20);
                return true;
            }
        }
        return false;
    }

    void typeInto(FieldText* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->lineEdit(), nullptr);
        field->lineEdit()->selectAll();
        type(field->lineEdit(), text);
        settle(5);
    }

    void openCard(TherapistsScreen* screen, int row)
    {
        ResponsiveTherapistList* list = screen->list();
        const QRect card = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.center());
        settle(30);
    }
};

} // namespace

TEST(TherapistsProgram, ListDetailNewTherapistAndAMeeting)
{
    TherapistsProgram program;
    ASSERT_TRUE(program.openTab(u"Therapeuten"_s));
    TherapistsScreen* list = program.shown<TherapistsScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->list()->model()->rowCount(), 2) << "the two demo therapists";
    program.save(u"therapists_tab.png"_s);

    // A card opens the page; a new telephone number is saved.
    program.openCard(list, 0);
    auto* detail = program.top<TherapistDetailScreen>();
    ASSERT_NE(detail, nullptr);
    program.save(u"therapist_detail_master_data.png"_s);

    // The admin's "Historie" shows the therapist's changes over the page.
    ASSERT_TRUE(program.pressButton(u"Historie"_s));
    program.settle(30);
    const QList<DialogHost*> hosts = DialogHost::openHosts(program.root.window());
    ASSERT_FALSE(hosts.isEmpty());
    EXPECT_NE(hosts.last()->findChild<HistorySection*>(), nullptr);
    program.save(u"therapist_history.png"_s);
    ASSERT_TRUE(program.pressButton(u"Schließen"_s));
    EXPECT_TRUE(DialogHost::openHosts(program.root.window()).isEmpty());

    ASSERT_TRUE(program.pressButton(u"Bearbeiten"_s));
    program.typeInto(detail->mainData()->field(TherapistField::phone), u"0711 987654"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    ASSERT_TRUE(detail->viewModel().state().therapist.value);
    EXPECT_EQ(detail->viewModel().state().therapist.value->therapist.phoneNumber, u"0711 987654"_s);
    EXPECT_FALSE(detail->viewModel().state().editMode);

    QTest::keyClick(detail, Qt::Key_Escape);
    program.settle(30);
    list = program.shown<TherapistsScreen>();
    ASSERT_NE(list, nullptr);

    // A new therapist.
    ASSERT_TRUE(program.pressButton(u"Therapeut erstellen"_s));
    auto* creating = program.top<TherapistDetailScreen>();
    ASSERT_NE(creating, nullptr);
    EXPECT_EQ(creating->pageTitle(), u"Neuen Therapeuten erstellen"_s);
    program.typeInto(creating->mainData()->field(TherapistField::firstName), u"Clara"_s);
    program.typeInto(creating->mainData()->field(TherapistField::lastName), u"Neumann"_s);
    program.save(u"therapist_create.png"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    EXPECT_EQ(creating->pageTitle(), u"Clara Neumann"_s);
    QTest::keyClick(creating, Qt::Key_Escape);
    program.settle(30);
    list = program.shown<TherapistsScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->list()->model()->rowCount(), 3);

    // A meeting on the practice tab.
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    const int before = office->meetingsSection()->model()->rowCount();
    ASSERT_TRUE(program.pressButton(u"Meeting erstellen"_s));
    ASSERT_TRUE(program.pressButton(u"Erstellen"_s));
    program.settle(30);
    EXPECT_EQ(office->meetingsSection()->model()->rowCount(), before + 1);
    program.save(u"office_meetings.png"_s);
}
