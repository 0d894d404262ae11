// The help in the running program: after the sign-in and the first load the help button's hint shows
// once, the help button opens the chat (on the embedded backend the assistant cannot answer, so the chat
// says so) and its feedback view; hint, chat and feedback view are saved as pictures
// (tests/screenshots/ of the build).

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

struct HelpProgram : lumrik::test::ProgramWorld {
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
        const QPoint at = dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(at, dialog->grab());
        painter.end();
        EXPECT_TRUE(picture.save(lumrik::test::programScreenshotPath(name)));
        auditScreen(name);
    }
};

} // namespace

TEST(HelpProgram, TheHelpHintShowsOnceAndTheHelpButtonOpensTheChatAndItsFeedbackView)
{
    HelpProgram world;
    world.signInAdministrator();
    world.startProgram();
    world.settle();
    ASSERT_NE(world.scaffold(), nullptr);
    PracticeNavigationRail* rail = world.rail();
    ASSERT_NE(rail, nullptr);
    ASSERT_NE(rail->helpHint(), nullptr);
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        world.settle(5);
        return rail->helpHint()->isShowingBubble();
    }));
    HintBubble* bubble = rail->helpHint()->bubble();
    EXPECT_EQ(bubble->title(), u"Deine KI-Hilfe"_s);
    const QWidget* window = world.root.window();
    const QRect target(rail->helpHint()->target()->mapTo(window, QPoint(0, 0)), rail->helpHint()->target()->size());
    EXPECT_GT(bubble->mapTo(window, QPoint(0, 0)).x(), target.right()) << "right of the help button";
    world.save(u"hint_ki_help.png"_s);

    lumrik::test::clickAt(bubble->button());
    world.settle(5);
    EXPECT_FALSE(rail->helpHint()->isShowingBubble());
    EXPECT_TRUE(getIt().get<OneTimeHintMemory>().hasSeen(u"ki_help"_s));

    // Started again on this device: the hint does not come back.
    delete world.start;
    world.start = nullptr;
    getIt().reset();
    world.startProgram();
    world.settle();
    rail = world.rail();
    ASSERT_NE(rail, nullptr);
    ASSERT_NE(rail->helpHint(), nullptr);
    world.scheduler.advance(2s);
    world.settle(10);
    EXPECT_FALSE(rail->helpHint()->isShowingBubble());

    // "KI-Hilfe" opens the chat; the embedded backend has no assistant.
    auto* help = rail->findChild<HelpButton*>();
    ASSERT_NE(help, nullptr);
    help->button()->click();
    for (int i = 0; i < 50 && !(openHelpChatDialog() && openHelpChatDialog()->isVisible()); ++i)
        world.settle(1);
    ASSERT_NE(openHelpChatDialog(), nullptr);
    ASSERT_TRUE(openHelpChatDialog()->isVisible());
    HelpChatDialog* chat = openHelpChatDialog();
    EXPECT_EQ(chat->title(), u"Hilfe"_s);
    chat->questionField()->setText(u"Wie lege ich einen Termin an?"_s);
    QTest::keyClick(chat->questionField(), Qt::Key_Return);
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        world.settle(1);
        return chat->messages().size() == 3;
    }));
    EXPECT_EQ(chat->messages()[2].text, HelpChatDialog::kFailure);
    world.settle(5);
    world.saveWithChat(u"help_chat.png"_s, chat);

    chat->feedbackEntryButton()->click();
    world.settle(5);
    EXPECT_EQ(chat->title(), u"Feedback / Fehler melden"_s);
    EXPECT_TRUE(chat->backButton()->isVisible());
    world.saveWithChat(u"help_feedback.png"_s, chat);
    chat->closeButton()->click();
    world.settle(5);
    EXPECT_EQ(openHelpChatDialog(), nullptr);
}
