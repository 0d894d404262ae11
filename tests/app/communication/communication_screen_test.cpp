// The communication screen over the embedded backend: its tabs and badges, the sent-mail table's columns at
// several window widths, and what a tap on a row opens.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/data/entities/email_template_defaults.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/communication/email_correction_dialog.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/table/column_title.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "tests/app/communication/communication_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using communication_test::CommunicationWorld;
using lumrik::test::KitWindow;

namespace {

// Adds a real window and the screen to the world. The two page factories and the push hook are
// replaced by recorders, so a test sees which page a tap asks for and with what arguments, without
// the page being built.
struct ScreenWorld : CommunicationWorld {
    KitWindow window{1300, 800};
    // Hides the base's widget of the same name, which serves as dialog parent for a model opened
    // without a screen. It stays null until openScreen() has run.
    CommunicationScreen* screen = nullptr;
    QStringList pushed;
    std::optional<SentEmailDetailScreen::Arguments> detail;

    // Rows, rights and the messaging value set before this call are there when the screen is
    // built; later changes have to reach it live. Backend and events are settled after the window
    // is shown, then the window once more, so that tabs and columns can be read on return.
    void openScreen()
    {
        CommunicationScreen::Pages pages{
            .sentEmailDetail = [this](SentEmailDetailScreen::Arguments arguments) -> QWidget* {
                // Keeps the arguments for the test; the label merely satisfies the factory's
                // return type.
                detail = arguments;
                return new QLabel(u"detail"_s);
            },
            .letterDetail = [](SentEmail, QString name) -> QWidget* { return new QLabel(name); },
        };
        screen = window.add(new CommunicationScreen(std::make_shared<CommunicationViewModel>(dependencies()), pages));
        // The builder has to be called, since that is what runs the factory and fills detail. The
        // widget is deleted at once because nothing shows it.
        screen->setPushPage([this](QString name, std::function<QWidget*()> build) {
            pushed << name;
            delete build();
        });
        window.show();
        settleAll();
        KitWindow::settle();
    }

    // Reads the titles the header currently shows, from left to right, so a column dropped at a
    // narrow width is missing from the list.
    QStringList sentColumns() const
    {
        QStringList titles;
        for (ColumnTitle* title : screen->sentEmailTable()->header()->shownTitles())
            titles << title->title()->label()->text();
        return titles;
    }

    // Uses the position in tabKeys() as the index into tabItems(), so both lists must keep the
    // same order. An unknown tab and a tab without a badge both give nullopt; the checks on
    // tabKeys() tell the two apart.
    std::optional<int> badgeOf(const QString& key) const
    {
        const int index = int(screen->tabKeys().indexOf(key));
        return index < 0 ? std::nullopt : screen->tabItems()[index].badgeCount;
    }
};

} // namespace

TEST(CommunicationScreen, TabsAndBadgesFollowRightsAndRows)
{
    ScreenWorld world;
    world.addMail(u"a@example.de"_s, u"failed"_s);
    // The hold_kind moves this pending mail to the appointment changes tab: each of the two tabs
    // is expected to count 1, not the e-mail tab 2.
    world.addMail(u"b@example.de"_s, u"pending"_s, Row{{"hold_kind", "birthday"}});
    world.messaging->setValue(false);
    world.openScreen();
    EXPECT_EQ(world.screen->tabKeys(),
              (QStringList{u"terminaenderungen"_s, u"email"_s, u"briefversand"_s, u"feedback"_s}));
    EXPECT_EQ(world.badgeOf(u"email"_s), 1);
    EXPECT_EQ(world.badgeOf(u"terminaenderungen"_s), 1);
    EXPECT_EQ(world.badgeOf(u"briefversand"_s), std::nullopt);

    // The right arrives while the screen is open, so the fifth tab has to appear without a rebuild
    // by the test.
    world.permissions.add(OfficePermissions::admin());
    KitWindow::settle();
    EXPECT_EQ(world.screen->tabKeys().size(), 5);
    EXPECT_EQ(world.badgeOf(u"einstellungen"_s), 1) << "messaging is off";
    // Nothing is settled before the next check: the badge must follow the notifier directly.
    world.messaging->setValue(true);
    EXPECT_EQ(world.badgeOf(u"einstellungen"_s), std::nullopt);
    ASSERT_NE(world.screen->templateTiles(), nullptr);
    EXPECT_EQ(world.screen->templateTiles()->items().size(), qsizetype(EmailTemplateDefaults::definitions().size()));

    world.addMail(QString(), u"pending"_s, Row::object(), std::nullopt, u"letter"_s);
    world.settleAll();
    EXPECT_EQ(world.badgeOf(u"briefversand"_s), 1) << "a new open letter badges its tab";
}

TEST(CommunicationScreen, SentMailColumnsByWindowWidth)
{
    ScreenWorld world;
    world.addMail(u"a@example.de"_s, u"sent"_s);
    world.openScreen();
    struct Case {
        int width;
        QStringList titles;
    };
    // The window opens at 1300, so the first case shrinks it and the next two widen it again.
    // Columns must therefore come back as well as go: 900 adds "Versendet", 1200 adds "Vorlage"
    // before it.
    const Case cases[] = {
        {800, {u"Patient"_s, u"E-Mail"_s, u"Betreff"_s, u"Status"_s}},
        {900, {u"Patient"_s, u"E-Mail"_s, u"Betreff"_s, u"Versendet"_s, u"Status"_s}},
        {1200, {u"Patient"_s, u"E-Mail"_s, u"Betreff"_s, u"Vorlage"_s, u"Versendet"_s, u"Status"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        world.window.window.resize(c.width, 800);
        KitWindow::settle();
        EXPECT_EQ(world.sentColumns(), c.titles);
    }
}

TEST(CommunicationScreen, RowTapsOpenTheCorrectionOrTheDetail)
{
    ScreenWorld world;
    const Patient anna = world.addPatient(u"Anna"_s, u"Berg"_s);
    // 60,000,000 microseconds are one minute, so the mail is dated after the patient was added.
    world.clock.advanceMicros(60'000'000);
    const SentEmail failed = world.addMail(u"anna@example.de"_s, u"failed"_s, Row::object(), anna.id);
    world.openScreen();
    CommunicationViewModel& model = world.screen->viewModel();
    ASSERT_EQ(model.sentEmailEntries().size(), 1u);

    world.screen->tapSentEmail(0);
    KitWindow::settle();
    auto* dialog = world.window.window.findChild<EmailCorrectionDialog*>();
    ASSERT_NE(dialog, nullptr) << "a single failed mail opens the correction";
    EXPECT_TRUE(world.pushed.isEmpty());
    dialog->addressField()->controller().setText(u"anna@neu.example"_s);
    world.finish(dialog->resend());
    world.settleAll();
    EXPECT_NE(world.window.window.findChild<EmailCorrectionDialog*>(), nullptr) << "a failed resend keeps the dialog";
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Erneutes Senden fehlgeschlagen. "_s + kNoMailServer})
        << "with the reason";
    // The pointer found earlier is used again, which works because the failed resend left the
    // dialog open.
    world.finish(dialog->ignore());
    world.settleAll();
    KitWindow::settle();
    EXPECT_EQ(world.window.window.findChild<EmailCorrectionDialog*>(), nullptr) << "ignoring closes it";

    // A group of direct sends, one of them failed, opens the detail.
    SentEmail bulk;
    bulk.officeId = world.officeA;
    bulk.templateIdentifier = u"statistics_direct_send"_s;
    bulk.recipientEmail = u"x@example.de"_s;
    bulk.subject = u"Neuigkeiten"_s;
    // The same struct is added twice with one batch and only the recipient changed, so the two
    // rows can form one entry.
    bulk.metadata = Row{{"batch_id", "b7"}};
    bulk.sentAt = world.now();
    world.added(bulk);
    bulk.recipientEmail = u"y@example.de"_s;
    world.added(bulk);
    world.settleAll();
    // Three mails make two table rows: the ignored one to Anna, which stays listed, and the group
    // of two.
    ASSERT_EQ(model.filteredSentEmailIndexes().size(), 2u);
    // Looks the group up instead of relying on the sort order of the two entries.
    const int group = model.sentEmailEntries()[0].isBulk() ? 0 : 1;
    world.screen->tapSentEmail(group);
    // Comparing the whole list also proves that the earlier tap on the single failed mail pushed
    // no page.
    EXPECT_EQ(world.pushed, QStringList{u"SentEmailDetailScreen"_s});
    ASSERT_TRUE(world.detail);
    EXPECT_TRUE(world.detail->isBulk);
    EXPECT_EQ(world.detail->patientName, u"Sammel-E-Mail"_s);
    EXPECT_EQ(world.detail->recipients.size(), 2u);
    (void)failed;
}
