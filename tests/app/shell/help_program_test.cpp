// The help in the running program: this installation has no assistant, so no hint promises one, and the
// help button opens a chat that says so once and leads to its feedback view; chat and feedback view are
// saved as pictures (tests/screenshots/ of the build).

#include <QLineEdit>
#include <QPainter>

#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/shared/views/buttons/help_buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/help/help_chat_dialog.h"
#include "app/ui/shared/views/help/open_help_chat.h"
#include "app/ui/shared/views/hints/hint_bubble.h"
#include "tests/app/shell/program_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;

namespace {

// Call signInAdministrator() before startProgram(), so that the program finds the session when it
// starts, and settle() before looking for widgets.
struct HelpProgram : lumrik::test::ProgramWorld {
    // Creates the least that counts as a set-up practice: a user, an office with its onboarding
    // completed, and a profile that ties the two together. The office comes before the profile
    // because the profile needs its id, and signing in comes last so that all rows are there by
    // then.
    void signInAdministrator()
    {
        privacyAcceptedOnThisDevice();
        const AuthUser user = backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
        const Row office = await(service->from(u"office"_s)
                                     .insert(Row{{"name", "Praxis A"},
                                                 {"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                                     .single());
        await(service->from(u"user_profile"_s)
                  .insert(backend_test::BackendWorld::profile(user, office["id"].get<qint64>()))
                  .single());
        await(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
        drainEvents();
    }

    // The window can hold rails that are not on show, so the first visible one is taken. The
    // result is null when there is none; callers check for that.
    PracticeNavigationRail* rail() const
    {
        for (auto* rail : root.window()->findChildren<PracticeNavigationRail*>()) {
            if (rail->isVisible())
                return rail;
        }
        return nullptr;
    }

    // The window with the chat, a window of its own over it, drawn in.
    void saveWithChat(const QString& name, HelpChatDialog* dialog) const
    {
        QWidget* window = root.window();
        QImage picture = window->grab().toImage();
        QPainter painter(&picture);
        // Both origins are taken in screen coordinates, and their difference is the chat's place
        // within the window. A chat at (400, 150) over a window at (100, 50) is drawn at (300,
        // 100).
        const QPoint at = dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(at, dialog->grab());
        // The painter has to finish before the picture is saved, as it may not stay active on an
        // image that is used elsewhere.
        painter.end();
        EXPECT_TRUE(picture.save(lumrik::test::programScreenshotPath(name)));
        auditScreen(name);
    }
};

} // namespace

TEST(HelpProgram, WithoutAnAssistantNoHintPromisesOneAndTheChatSaysSoOnceAndOffersTheFeedbackForm)
{
    HelpProgram world;
    world.signInAdministrator();
    world.startProgram();
    world.settle();
    ASSERT_NE(world.scaffold(), nullptr);
    PracticeNavigationRail* rail = world.rail();
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->helpHint(), nullptr) << "no \"Frag mich alles!\" where nobody answers";

    auto* help = rail->findChild<HelpButton*>();
    ASSERT_NE(help, nullptr);
    help->button()->click();
    // The chat does not have to be there right after the click, so the program gets up to 50 short
    // rounds. Running out of them is no failure here; the two checks that follow decide.
    for (int i = 0; i < 50 && !(openHelpChatDialog() && openHelpChatDialog()->isVisible()); ++i)
        world.settle(1);
    ASSERT_NE(openHelpChatDialog(), nullptr);
    ASSERT_TRUE(openHelpChatDialog()->isVisible());
    HelpChatDialog* chat = openHelpChatDialog();
    EXPECT_EQ(chat->title(), u"Hilfe"_s);
    ASSERT_EQ(chat->messages().size(), 1);
    // Compared with the dialog's own constant, so a change of wording does not break the test.
    EXPECT_EQ(chat->messages()[0].text, HelpChatDialog::kAbsent);
    EXPECT_FALSE(chat->questionField()->isVisible()) << "no question that could never be answered";
    EXPECT_TRUE(chat->feedbackEntryButton()->isVisible());
    world.settle(5);
    world.saveWithChat(u"help_chat.png"_s, chat);

    chat->feedbackEntryButton()->click();
    world.settle(5);
    // The feedback form is a view within the same dialog, which is why the chat pointer stays in
    // use and only the title and the back button change.
    EXPECT_EQ(chat->title(), u"Feedback / Fehler melden"_s);
    EXPECT_TRUE(chat->backButton()->isVisible());
    world.saveWithChat(u"help_feedback.png"_s, chat);
    chat->backButton()->click();
    world.settle(2);
    // Coming back from the feedback view must not add the notice a second time.
    EXPECT_EQ(chat->messages().size(), 1) << "said once";
    chat->closeButton()->click();
    world.settle(5);
    // From here on the chat pointer must not be used any more, since the dialog has been closed.
    EXPECT_EQ(openHelpChatDialog(), nullptr);
}
