// The avatar dialogs and the avatar generator: which buttons show, that each closes the dialog before its
// callback runs, the camera dialog with and without a camera, and generation against the embedded backend.
#include <gtest/gtest.h>

#include <QTest>

#include "app/data/services/communication/avatar_generator_service.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

AvatarActionDialog* openCard(QWidget& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : qobject_cast<AvatarActionDialog*>(hosts.last()->card());
}

} // namespace

TEST(AvatarActionDialog, ShowsTheButtonsOfItsCallbacksAndClosesBeforeEach)
{
    KitWindow window(1000, 700);
    window.show();
    QStringList calls;
    const auto record = [&calls, &window](QString name) {
        return [&calls, &window, name] {
            calls << name + (DialogHost::openHosts(&window.window).isEmpty() ? u" (geschlossen)"_s : u" (offen)"_s);
        };
    };
    {
        QCoro::Task<void> shown = showUserAvatarDialog(&window.window, std::nullopt, u"AB"_s, u"Anna Berg"_s,
                                                       {.onGenerate = record(u"erstellen"_s),
                                                        .onPhoto = [](QByteArray) {},
                                                        .onUpload = record(u"hochladen"_s),
                                                        .onDelete = record(u"löschen"_s)});
        KitWindow::settle();
        AvatarActionDialog* card = openCard(window.window);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->buttonLabels(), (QStringList{u"Fotografieren"_s, u"Hochladen"_s, u"Avatar erstellen"_s}))
            << "without a picture there is nothing to delete";
        lumrik::test::clickAt(card->button(u"Hochladen"_s));
        QCoro::waitFor(std::move(shown));
        EXPECT_EQ(calls, QStringList{u"hochladen (geschlossen)"_s});
    }
    calls.clear();
    {
        QCoro::Task<void> shown = AvatarActionDialog::show(
            &window.window, {.title = u"Praxislogo"_s, .hasImage = true, .onDelete = record(u"löschen"_s)});
        KitWindow::settle();
        AvatarActionDialog* card = openCard(window.window);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->buttonLabels(), QStringList{u"Löschen"_s});
        lumrik::test::clickAt(card->button(u"Löschen"_s));
        QCoro::waitFor(std::move(shown));
        EXPECT_EQ(calls, QStringList{u"löschen (geschlossen)"_s});
    }
}

TEST(AvatarCameraDialog, SaysWhenThereIsNoCameraAndHandsOnThePhotoAfterClosing)
{
    KitWindow window(1000, 700);
    window.show();
    {
        QCoro::Task<void> shown = showAvatarCameraDialog(&window.window, [](QByteArray) {});
        KitWindow::settle();
        const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
        ASSERT_EQ(hosts.size(), 1);
        QStringList texts;
        for (BaseText* text : hosts.last()->card()->findChildren<BaseText*>())
            texts << text->text();
        EXPECT_EQ(texts, QStringList{u"Keine Kamera verfügbar."_s});
        EXPECT_EQ(hosts.last()->card()->width() * 3, hosts.last()->card()->height() * 4) << "4 : 3";
        QTest::keyClick(hosts.last(), Qt::Key_Escape);
        QCoro::waitFor(std::move(shown));
    }

    // A camera that takes a photo at once when its button is pressed.
    std::function<void(QByteArray)> deliver;
    setAvatarCameraFactory([&deliver](std::function<void(QByteArray)> onPhoto) -> QWidget* {
        deliver = std::move(onPhoto);
        return new QWidget;
    });
    QByteArray received;
    bool closedFirst = false;
    QCoro::Task<void> shown = showAvatarCameraDialog(&window.window, [&](QByteArray bytes) {
        received = bytes;
        closedFirst = DialogHost::openHosts(&window.window).isEmpty()
                      || DialogHost::openHosts(&window.window).last()->isClosing();
    });
    KitWindow::settle();
    ASSERT_TRUE(deliver);
    deliver(QByteArray("foto"));
    QCoro::waitFor(std::move(shown));
    setAvatarCameraFactory({});
    EXPECT_EQ(received, QByteArray("foto"));
    EXPECT_TRUE(closedFirst);
}

TEST(AvatarGeneratorService, AnswersThePictureOrNothing)
{
    backend_test::BackendWorld world;
    std::shared_ptr<BackendClient> client(std::shared_ptr<BackendClient>(), &world.a);
    AvatarGeneratorService service(client);
    DevLogCapture log;
    EXPECT_EQ(backend_test::await(world.scheduler, service.generate(u"#0a7a6e"_s, u"Brille"_s)), std::nullopt)
        << "the embedded backend has no AI service";
    EXPECT_FALSE(log.lines().isEmpty());

    Row seen;
    world.a.registerServerFunction(u"gemini_avatar"_s, [&seen](FunctionContext&, const Row& body) {
        seen = body;
        return FunctionResponse{200, Row{{"image_base64", QByteArray("bild").toBase64().toStdString()}}};
    });
    EXPECT_EQ(backend_test::await(world.scheduler, service.generate(u"#0a7a6e"_s, u"  keine Haare  "_s)), QByteArray("bild"));
    EXPECT_EQ(seen, (Row{{"description", "keine Haare"}, {"accent_color", "#0a7a6e"}}));

    world.a.registerServerFunction(u"gemini_avatar"_s, [](FunctionContext&, const Row&) {
        return FunctionResponse{200, Row{{"image_base64", "***"}}};
    });
    EXPECT_EQ(backend_test::await(world.scheduler, service.generate(u"#0a7a6e"_s, u"x"_s)), std::nullopt);
}
