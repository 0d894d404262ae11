// The avatar dialogs and the avatar generator: which buttons show, that each closes the dialog before its
// callback runs, the camera dialog with and without a camera, and generation (service and dialog) against
// the embedded backend.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>

#include "app/data/services/communication/avatar_generator_service.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/images/avatar_generator_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Takes the last host in the list and answers nullptr both when no dialog is open and when the
// open card has another type, so callers assert on the result before using it.
AvatarActionDialog* openCard(QWidget& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : qobject_cast<AvatarActionDialog*>(hosts.last()->card());
}

} // namespace

// Runs two dialogs in one window. Each task is kept while the test finds the card and clicks, and
// is waited on last, because it finishes when the dialog has closed.
TEST(AvatarActionDialog, ShowsTheButtonsOfItsCallbacksAndClosesBeforeEach)
{
    KitWindow window(1000, 700);
    window.show();
    QStringList calls;
    // The returned callback looks up the open hosts when it runs, not when it is made, and appends
    // the finding to its name. One string comparison then checks which callback ran and in what
    // state. The inner lambda copies the name, as the parameter is gone by the time the button is
    // pressed.
    const auto record = [&calls, &window](QString name) {
        return [&calls, &window, name] {
            calls << name + (DialogHost::openHosts(&window.window).isEmpty() ? u" (geschlossen)"_s : u" (offen)"_s);
        };
    };
    {
        // All four callbacks are set but the image is std::nullopt, so a missing "Löschen" can be
        // due to the missing picture alone. The empty onPhoto is enough to bring up its button.
        QCoro::Task<void> shown = showUserAvatarDialog(&window.window, std::nullopt, u"AB"_s, u"Anna Berg"_s,
                                                       {.onGenerate = record(u"erstellen"_s),
                                                        .onPhoto = [](QByteArray) {},
                                                        .onUpload = record(u"hochladen"_s),
                                                        .onDelete = record(u"löschen"_s)});
        KitWindow::settle();
        AvatarActionDialog* card = openCard(window.window);
        ASSERT_NE(card, nullptr);
        // The buttons follow the dialog's own order, not that of the callbacks: "Avatar erstellen"
        // comes last although onGenerate is given first.
        EXPECT_EQ(card->buttonLabels(), (QStringList{u"Fotografieren"_s, u"Hochladen"_s, u"Avatar erstellen"_s}))
            << "without a picture there is nothing to delete";
        lumrik::test::clickAt(card->button(u"Hochladen"_s));
        QCoro::waitFor(std::move(shown));
        EXPECT_EQ(calls, QStringList{u"hochladen (geschlossen)"_s});
    }
    // The comparison below covers the whole list, so the entry of the first dialog has to go.
    calls.clear();
    {
        // The opposite case: a picture is there and onDelete is the sole callback, which leaves
        // "Löschen" as the single button.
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

// The half without a camera comes first, before the test puts its own camera factory in place.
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
        // Collects every BaseText of the card, so the comparison also fails when a further text
        // shows beside the message.
        for (BaseText* text : hosts.last()->card()->findChildren<BaseText*>())
            texts << text->text();
        EXPECT_EQ(texts, QStringList{u"Keine Kamera verfügbar."_s});
        // Multiplied crosswise because an integer division would hide small deviations: 401 / 300
        // is 1, just as 400 / 300 is.
        EXPECT_EQ(hosts.last()->card()->width() * 3, hosts.last()->card()->height() * 4) << "4 : 3";
        QTest::keyClick(hosts.last(), Qt::Key_Escape);
        QCoro::waitFor(std::move(shown));
    }

    // A camera that takes a photo at once when its button is pressed.
    std::function<void(QByteArray)> deliver;
    // The factory passes the dialog's photo callback out through deliver, so the test decides when
    // the photo arrives. It holds a reference to a local variable and must be replaced before the
    // test function returns.
    setAvatarCameraFactory([&deliver](std::function<void(QByteArray)> onPhoto) -> QWidget* {
        deliver = std::move(onPhoto);
        return new QWidget;
    });
    QByteArray received;
    bool closedFirst = false;
    QCoro::Task<void> shown = showAvatarCameraDialog(&window.window, [&](QByteArray bytes) {
        received = bytes;
        // A host may still be in the list while it closes, so either state counts as closed: no
        // host left, or the last one already closing. The check for an empty list has to come
        // first, as last() needs an element.
        closedFirst = DialogHost::openHosts(&window.window).isEmpty()
                      || DialogHost::openHosts(&window.window).last()->isClosing();
    });
    KitWindow::settle();
    // Shows that the dialog asked the factory for a camera; calling an empty std::function would
    // throw.
    ASSERT_TRUE(deliver);
    deliver(QByteArray("foto"));
    QCoro::waitFor(std::move(shown));
    // An empty factory takes the place of the one that refers to deliver, so later tests in the
    // same process don't call into a variable that is gone.
    setAvatarCameraFactory({});
    EXPECT_EQ(received, QByteArray("foto"));
    EXPECT_TRUE(closedFirst);
}

// Starts with no function registered, then registers one for each case to control status and
// answer.
TEST(AvatarGeneratorService, AnswersThePictureOrNothing)
{
    backend_test::BackendWorld world;
    // The aliasing constructor with an empty owner gives a shared_ptr that points at world.a
    // without owning it. The world is declared first and so outlives the client and the service.
    std::shared_ptr<BackendClient> client(std::shared_ptr<BackendClient>(), &world.a);
    AvatarGeneratorService service(client);
    DevLogCapture log;
    EXPECT_EQ(backend_test::await(world.scheduler, service.generate(u"#0a7a6e"_s, u"Brille"_s)), std::nullopt)
        << "the embedded backend has no AI service";
    EXPECT_TRUE(log.contains(u"❌ Avatar konnte nicht erzeugt werden (503): "_s));

    // One answer of the function and what must follow from it. `requested` is false where the
    // service has to give up before it calls the function; a null `logged` means that the log
    // isn't checked.
    struct Case {
        const char* name;
        const char* description;
        int status;
        const char* answer; // JSON text
        std::optional<QByteArray> want;
        bool requested;
        const char* logged; // a line that must appear, or nullptr
    };
    // The limit on the description applies after trimming: "  ab  " has six characters but counts
    // as two and sends nothing. For errors, the log line carries the detail if there is one,
    // otherwise the whole answer as compact JSON.
    const Case cases[] = {
        {"picture", "  keine Haare  ", 200, R"({"image_base64": "YmlsZA=="})", QByteArray("bild"), true, nullptr},
        {"two characters after trimming", "  ab  ", 200, R"({"image_base64": "YmlsZA=="})", std::nullopt, false, nullptr},
        {"empty picture", "Brille", 200, R"({"image_base64": ""})", std::nullopt, true, nullptr},
        {"no picture", "Brille", 200, R"({"text": "x"})", std::nullopt, true, nullptr},
        {"not an object", "Brille", 200, R"("YmlsZA==")", std::nullopt, true, nullptr},
        {"broken picture", "Brille", 200, R"({"image_base64": "***"})", std::nullopt, true,
         "❌ Avatar konnte nicht erzeugt werden: "},
        {"error with a detail", "Brille", 500, R"({"detail": "x"})", std::nullopt, true,
         "❌ Avatar konnte nicht erzeugt werden (500): x"},
        {"error without a detail", "Brille", 502, R"({"error": "weg"})", std::nullopt, true,
         "❌ Avatar konnte nicht erzeugt werden (502): {\"error\":\"weg\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty in each pass, so a value afterwards proves that the function was called.
        // The lambda refers to this pass's variables, which is why the function is registered anew
        // for each case.
        std::optional<Row> seen;
        world.a.registerServerFunction(u"gemini_avatar"_s, [&seen, &c](FunctionContext&, const Row& body) {
            seen = body;
            return FunctionResponse{c.status, Row::parse(c.answer)};
        });
        // Without this, a line logged by an earlier case could satisfy the check below.
        log.clear();
        EXPECT_EQ(backend_test::await(world.scheduler, service.generate(u"#0a7a6e"_s, QString::fromUtf8(c.description))),
                  c.want);
        EXPECT_EQ(seen.has_value(), c.requested);
        if (seen) {
            // Compares the complete body, so an extra field would fail too. "  keine Haare  " must
            // arrive as "keine Haare".
            EXPECT_EQ(*seen, (Row{{"description", QString::fromUtf8(c.description).trimmed().toStdString()},
                                  {"accent_color", "#0a7a6e"}}));
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'\n').toStdString();
        }
    }
}

// Takes one dialog through three attempts (success, failure, success) and accepts the last
// picture. The registered function reads `succeed` by reference, so the test switches the outcome
// between clicks.
TEST(AvatarGeneratorDialog, OffersThePictureOnlyAfterASuccessAndDropsItAfterAFailure)
{
    backend_test::BackendWorld world;
    std::shared_ptr<BackendClient> client(std::shared_ptr<BackendClient>(), &world.a);
    bool succeed = true;
    world.a.registerServerFunction(u"gemini_avatar"_s, [&succeed](FunctionContext&, const Row&) {
        if (!succeed)
            return FunctionResponse{500, Row{{"error", "kaputt"}}};
        QImage picture(30, 40, QImage::Format_RGB32);
        picture.fill(ThemeHelpers::statusGreen());
        QByteArray png;
        // The buffer writes straight into png, which holds the finished file once save() returns.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return FunctionResponse{200, Row{{"image_base64", png.toBase64().toStdString()}}};
    });
    KitWindow window(1000, 800);
    window.show();
    std::optional<QByteArray> accepted;
    QCoro::Task<void> shown = showAvatarGeneratorDialog(
        &window.window, u"#0a7a6e"_s, ThemeHelpers::primaryColor(), ThemeHelpers::secondaryColor(),
        [&accepted](QByteArray bytes) { accepted = bytes; }, std::make_shared<AvatarGeneratorService>(client),
        u"Praxisfarbe"_s);
    KitWindow::settle();
    auto* dialog = qobject_cast<AvatarGeneratorDialog*>(DialogHost::openHosts(&window.window).last()->card());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->buttonLabels(), (QStringList{u"Abbrechen"_s, u"Erstellen"_s}));
    QStringList texts;
    for (BaseText* text : dialog->findChildren<BaseText*>())
        texts << text->text();
    // The closing word of this text is the colour name handed over in the call above.
    EXPECT_TRUE(texts.contains(u"Beschreibe, wie die Person aussieht — zum Beispiel „keine Haare, blonder Bart, Brille\". "
                               u"Daraus entsteht ein gezeichneter Avatar in der Praxisfarbe."_s));

    dialog->description().setText(u"Brille"_s);
    lumrik::test::clickAt(dialog->button(u"Erstellen"_s));
    // Loading ends after a success and a failure alike, so the outcome is read from generated()
    // and failureText().
    lumrik::test::runUntil([dialog] { return !dialog->isLoading(); });
    ASSERT_TRUE(dialog->generated());
    EXPECT_EQ(dialog->buttonLabels(), (QStringList{u"Abbrechen"_s, u"Neu erstellen"_s, u"Übernehmen"_s}));
    EXPECT_EQ(dialog->failureText(), nullptr);

    // A failed second attempt: the picture goes, the message shows, the description stays.
    succeed = false;
    lumrik::test::clickAt(dialog->button(u"Neu erstellen"_s));
    lumrik::test::runUntil([dialog] { return !dialog->isLoading(); });
    EXPECT_FALSE(dialog->generated());
    // "Übernehmen" is gone again, so the picture of the first attempt can't be accepted after the
    // failure.
    EXPECT_EQ(dialog->buttonLabels(), (QStringList{u"Abbrechen"_s, u"Erstellen"_s}));
    ASSERT_NE(dialog->failureText(), nullptr);
    EXPECT_EQ(dialog->failureText()->text(), AvatarGeneratorDialog::kFailedText);
    EXPECT_EQ(dialog->description().text(), u"Brille"_s);

    succeed = true;
    // The button is called "Erstellen" again since the failure removed the picture. No text is
    // entered, as the description was kept.
    lumrik::test::clickAt(dialog->button(u"Erstellen"_s));
    lumrik::test::runUntil([dialog] { return !dialog->isLoading(); });
    // Copied before the click, because the dialog closes on accepting and must not be used after
    // that.
    const QByteArray picture = *dialog->generated();
    lumrik::test::clickAt(dialog->button(u"Übernehmen"_s));
    QCoro::waitFor(std::move(shown));
    EXPECT_EQ(accepted, picture);
}
