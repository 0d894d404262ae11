/*
 * Drives a text field with simulated keys, clicks and clipboard content, and checks its
 * validation, suggestion list, read-only face, context menu and highlight colours. The widget
 * tests build a world of fake clock, scheduler, toasts and address launcher around one window, so
 * the delays they check pass only when a test advances the scheduler. A typical test acts on the
 * editor or the read face, lets the window settle, then reads the result back from the field, its
 * decorator, the text controller or the open popup layers. The clipboard belongs to the
 * application and outlives each world, so the tests that read it first put their own text there.
 */
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/field_validation.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_platform.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// A shown, active window with one field, on fake time and recording outside actions.
struct FieldWorld {
    // The order of the members matters: the scheduler is built on the clock, and the window is
    // destroyed first, so a field still in it goes before the services it points to.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeToastService toasts;
    RecordingUrlLauncher urls;
    KitWindow window{700, 500};

    // Hands out the addresses of this world's own members. The world therefore has to stay in
    // place and outlive the fields built with them.
    FieldServices services() { return {.scheduler = &scheduler, .clock = &clock, .toasts = &toasts, .urls = &urls}; }

    // Takes the options by value, so a test can keep its own copy and use it after the call. The
    // returned pointer is for access only, as the field sits in the window.
    FieldText* show(FieldText::Options options)
    {
        auto* field = window.add(new FieldText(std::move(options), services()), Qt::AlignTop);
        window.show();
        // Focus checks such as hasFocus() hold only in the active window, so the window is made
        // active here and not left to the desktop.
        QApplication::setActiveWindow(&window.window);
        KitWindow::settle();
        return field;
    }
};

// Reads the filtered texts, not the row widgets. The number of rows on screen is checked apart
// from this, through suggestionRows().
QStringList rowTexts(FieldText& field)
{
    return field.filteredSuggestions();
}

// Sends one key press and release per character, so the text is added to what the editor already
// holds and the field sees each step: after "m", typing "a" gives "ma".
void type(QWidget* editor, const QString& text)
{
    QTest::keyClicks(editor, text);
    KitWindow::settle();
}

// Settles like type(), so that a caller can check the list, the focus and the text straight after
// the key.
void press(QWidget* editor, Qt::Key key)
{
    QTest::keyClick(editor, key);
    KitWindow::settle();
}

// The entries of the open context menu, by their texts.
QStringList menuTexts(QWidget& window)
{
    QStringList texts;
    // The last open layer counts as the menu. Without an open layer the result is an empty list,
    // which a caller can't tell from a menu without rows.
    const QList<PopupLayer*> layers = PopupLayer::openLayers(&window);
    if (layers.isEmpty())
        return texts;
    for (PopupRow* row : layers.last()->findChildren<PopupRow*>()) {
        QStringList parts;
        // A row may hold more than one label. Its texts are joined with a blank, so each row still
        // gives exactly one entry.
        for (BaseText* text : row->findChildren<BaseText*>())
            parts << text->text();
        texts << parts.join(u" "_s);
    }
    return texts;
}

// Taps the first row that has a label with exactly this text. The ASSERT and FAIL checks return
// from this helper only: the test is marked as failed, but the caller runs on.
void chooseMenuEntry(QWidget& window, const QString& text)
{
    const QList<PopupLayer*> layers = PopupLayer::openLayers(&window);
    ASSERT_FALSE(layers.isEmpty());
    for (PopupRow* row : layers.last()->findChildren<PopupRow*>()) {
        for (BaseText* label : row->findChildren<BaseText*>()) {
            if (label->text() == text) {
                row->tap();
                KitWindow::settle();
                // Leaves both loops at once, because the tap may have closed the menu and the
                // lists being walked would then point to rows that are gone.
                return;
            }
        }
    }
    FAIL() << "no entry " << text.toStdString();
}

} // namespace

TEST(KitFieldValidation, RunsRequiredThenFormatThenTheOwnersRule)
{
    std::vector<QString> seen;
    // Logs each value it is asked about, so the test can prove not only its answer but also that
    // it wasn't called for values the earlier checks had turned down.
    const FieldValidator owner = [&seen](const QString& value) -> std::optional<QString> {
        seen.push_back(value);
        return value.contains(u"x"_s) ? std::optional<QString>(u"Kein x"_s) : std::nullopt;
    };
    // An empty want means that the value is accepted, otherwise it is the exact message.
    struct Case {
        const char* name;
        QString value;
        FieldRules rules;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"empty, required", u""_s, {.isRequired = true}, u"Pflichtfeld"_s},
        {"blanks, required", u"   "_s, {.isRequired = true}, u"Pflichtfeld"_s},
        {"empty optional e-mail", u""_s, {.isEmail = true}, std::nullopt},
        {"e-mail with blanks around", u" a@b.de "_s, {.isEmail = true}, std::nullopt},
        {"e-mail without a dot after @", u"a@b"_s, {.isEmail = true}, u"Bitte eine gültige E-Mail-Adresse eingeben."_s},
        {"international phone", u"+49 171 2345678"_s, {.isPhone = true}, std::nullopt},
        {"national phone", u"0171 234-56"_s, {.isPhone = true}, std::nullopt},
        {"five digits", u"12345"_s, {.isPhone = true}, u"Bitte eine gültige Telefonnummer eingeben."_s},
        {"format before the owner", u"x@y"_s, {.isEmail = true, .validator = owner},
         u"Bitte eine gültige E-Mail-Adresse eingeben."_s},
        {"the owner last", u" x@y.de "_s, {.isEmail = true, .validator = owner}, u"Kein x"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validateFieldValue(c.value, c.rules), c.want);
    }
    // The owner saw only the value that passed the format, untrimmed.
    EXPECT_EQ(seen, std::vector<QString>{u" x@y.de "_s});
}

TEST(KitFieldText, AFormShowsEachFieldsMessageUnderIt)
{
    FieldWorld world;
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    auto* name = new FieldText({.label = u"Name"_s, .isRequired = true}, world.services());
    auto* mail = new FieldText({.label = u"E-Mail"_s, .initialValue = u"a@b"_s, .isEmail = true}, world.services());
    column->addWidget(name);
    column->addWidget(mail);
    world.window.add(form);
    world.window.show();
    // A click on the resting label goes into the field.
    QApplication::setActiveWindow(&world.window.window);
    // The focus starts in the second field, so that the first one, empty and unfocused, has its
    // label at rest and the click below has something to change.
    mail->editor()->setFocus();
    KitWindow::settle();
    ASSERT_FALSE(name->decorator()->isLabelFloating());
    lumrik::test::clickAt(name->decorator()->label());
    EXPECT_TRUE(name->editor()->hasFocus());
    EXPECT_TRUE(name->decorator()->isLabelFloating());

    const FieldForm validation(form);
    // Validation doesn't stop at the first failure: "Name" is empty and "a@b" has no dot after the
    // @, and after one call both fields carry their own message.
    EXPECT_FALSE(validation.validate());
    EXPECT_EQ(name->message(), u"Pflichtfeld"_s);
    EXPECT_EQ(mail->message(), u"Bitte eine gültige E-Mail-Adresse eingeben."_s);
    EXPECT_EQ(name->decorator()->lineColor(), ThemeHelpers::error());
    // The required label carries its star.
    EXPECT_TRUE(name->decorator()->label()->isRequired());
    EXPECT_FALSE(mail->decorator()->label()->isRequired());
}

TEST(KitFieldText, SuggestionsFilterByPrefixAndFollowTheKeys)
{
    FieldWorld world;
    auto controller = std::make_shared<TextController>();
    // Both callbacks write to one log, so their order can be checked as well as their arguments.
    std::vector<QString> calls;
    FieldText* field = world.show({.label = u"Leistung"_s,
                                   .controller = controller,
                                   .onChanged = [&calls](const QString& text) { calls.push_back(u"changed "_s + text); },
                                   .suggestions = {u"Massage"_s, u"manuelle Therapie"_s, u"Lymphdrainage"_s},
                                   .onSuggestionSelected =
                                       [&calls](const QString& text) { calls.push_back(u"selected "_s + text); }});
    QWidget* editor = field->editor();
    editor->setFocus();
    KitWindow::settle();
    EXPECT_FALSE(field->isSuggestionListShown()) << "never on an empty field";

    type(editor, u"ma"_s);
    EXPECT_TRUE(field->isSuggestionListShown());
    // The case is ignored: "ma" finds "Massage" as well as "manuelle Therapie", and the hits keep
    // the order in which the options list them.
    EXPECT_EQ(rowTexts(*field), (QStringList{u"Massage"_s, u"manuelle Therapie"_s}));
    EXPECT_EQ(field->suggestionRows().size(), 2);
    // The list hangs under the field, as wide as it.
    const QRect card = field->suggestionLayer()->card()->geometry();
    // The expected top is the field's top in window coordinates plus its height and a gap of 8. A
    // field at 0 with a height of 50 would put the card at 58.
    EXPECT_EQ(card.top(), field->mapTo(field->window(), QPoint(0, 0)).y() + field->height() + 8);
    EXPECT_EQ(card.width(), field->width());

    press(editor, Qt::Key_Backspace);
    press(editor, Qt::Key_Backspace);
    EXPECT_FALSE(field->isSuggestionListShown()) << "clearing closes";
    type(editor, u"ly"_s);
    EXPECT_EQ(rowTexts(*field), QStringList{u"Lymphdrainage"_s});

    // Empties the field through the controller, so the next keys start from nothing: "MA" is then
    // the whole text and not "lyMA".
    controller->setText(QString());
    KitWindow::settle();
    type(editor, u"MA"_s);
    ASSERT_EQ(field->highlightedIndex(), 0);
    // Two rows are shown and the first is highlighted without any arrow key, so one step up goes
    // from index 0 to index 1.
    press(editor, Qt::Key_Up);
    EXPECT_EQ(field->highlightedIndex(), 1) << "up from the first row wraps to the last";
    // Drops what was logged while typing. Only the calls made by the Return key are compared
    // below.
    calls.clear();
    press(editor, Qt::Key_Return);
    EXPECT_EQ(controller->text(), u"manuelle Therapie"_s);
    // Taking a row reports the selection first and the changed text second, once each. It also
    // closes the list and gives up the focus.
    EXPECT_EQ(calls, (std::vector<QString>{u"selected manuelle Therapie"_s, u"changed manuelle Therapie"_s}));
    EXPECT_FALSE(field->isSuggestionListShown());
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_TRUE(PopupLayer::openLayers(&world.window.window).isEmpty());
}

TEST(KitFieldText, EscapeClosesTheListAndLosingFocusClosesItAfter200ms)
{
    FieldWorld world;
    auto controller = std::make_shared<TextController>();
    FieldText* field = world.show(
        {.label = u"Leistung"_s, .controller = controller, .suggestions = {u"Massage"_s, u"Lymphdrainage"_s}});
    QWidget* editor = field->editor();
    editor->setFocus();
    type(editor, u"m"_s);
    ASSERT_TRUE(field->isSuggestionListShown());
    // Escape gives up the list only. The typed text and the focus stay, so typing on can open the
    // list again, as the next step does with "ma".
    press(editor, Qt::Key_Escape);
    EXPECT_FALSE(field->isSuggestionListShown());
    EXPECT_EQ(controller->text(), u"m"_s);
    EXPECT_TRUE(editor->hasFocus());

    type(editor, u"a"_s);
    ASSERT_TRUE(field->isSuggestionListShown());
    // A second widget that accepts focus is needed, since the field must lose the focus to
    // something for its closing delay to start.
    auto* other = world.window.add(new QLineEdit);
    KitWindow::settle();
    other->setFocus();
    KitWindow::settle();
    // Stops one millisecond short of the 200, then takes the last one, so both a shorter and a
    // longer delay would fail.
    world.scheduler.advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(field->isSuggestionListShown()) << "a tap on a row lands first";
    world.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(field->isSuggestionListShown());
}

TEST(KitFieldText, PastedLineBreaksBecomeOneBlankInAOneLineField)
{
    for (const bool multiline : {false, true}) {
        SCOPED_TRACE(multiline ? "multiline" : "one line");
        FieldWorld world;
        auto controller = std::make_shared<TextController>();
        // The one-line case sets maxLines to 1, while the multiline case leaves it without a
        // limit.
        FieldText* field = world.show({.label = u"Notiz"_s, .controller = controller, .multiline = multiline,
                                       .maxLines = multiline ? std::nullopt : std::optional<int>(1)});
        field->editor()->setFocus();
        // Two line breaks in a row, one of them written as \r\n. In one line the whole run becomes
        // a single blank, "a b". In a multiline field both breaks stay and the first is reduced to
        // \n, "a\n\nb".
        QGuiApplication::clipboard()->setText(u"a\r\n\nb"_s);
        // lineEdit() is null for a multiline field, whose editor is reached through
        // plainTextEdit() instead. The branch follows the editor the field really built.
        if (auto* line = field->lineEdit()) {
            line->paste();
            KitWindow::settle();
            // Folding shortens the pasted text, and the cursor must still end up behind it: for "a
            // b" that is position 3.
            EXPECT_EQ(line->cursorPosition(), line->text().size());
        } else {
            field->plainTextEdit()->paste();
            KitWindow::settle();
        }
        EXPECT_EQ(controller->text(), multiline ? u"a\n\nb"_s : u"a b"_s);
        // A text the owner sets is folded the same way.
        controller->setText(u"x\n\ny"_s);
        KitWindow::settle();
        // The folded text is written back to the controller, so the owner reads "x y" there
        // although it set two line breaks.
        EXPECT_EQ(controller->text(), multiline ? u"x\n\ny"_s : u"x y"_s);
    }
}

TEST(KitFieldText, EmptyReadFaceOffersToAddOnlyWithAnEditCallback)
{
    FieldWorld world;
    auto controller = std::make_shared<TextController>();
    FieldText* field = nullptr;
    int edits = 0;
    FieldText::Options options{.label = u"Telefon"_s, .controller = controller, .readOnly = true};
    // The callback captures the field variable by reference, since the field doesn't exist yet. It
    // is assigned by show() below, before a click can run the callback.
    options.onEdit = [&] {
        ++edits;
        // Starts from the field's current options and changes readOnly alone, so label, controller
        // and callback survive the update. It is this update by the owner that leaves the read
        // face.
        FieldText::Options editing = field->options();
        editing.readOnly = false;
        field->update(editing);
    };
    field = world.show(options);
    auto* prompt = field->readFace()->findChild<QWidget*>(u"FieldTextAddPrompt"_s);
    ASSERT_NE(prompt, nullptr);
    const auto texts = prompt->findChildren<BaseText*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text(), u"Hinzufügen"_s);
    EXPECT_TRUE(texts[0]->style().font.italic());
    lumrik::test::clickAt(prompt);
    KitWindow::settle();
    EXPECT_EQ(edits, 1);
    ASSERT_FALSE(field->isReadFace());
    // Nothing in the test sets this focus: after the switch from the read face the user can type
    // at once.
    EXPECT_TRUE(field->editor()->hasFocus());

    // Without onEdit: "-", and a click does nothing.
    FieldWorld plain;
    FieldText* still = plain.show({.label = u"Telefon"_s, .readOnly = true});
    EXPECT_EQ(still->readFace()->findChild<QWidget*>(u"FieldTextAddPrompt"_s), nullptr);
    auto* value = still->readFace()->findChild<QLabel*>(u"SelectableText"_s);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), u"-"_s);
    lumrik::test::clickAt(still->readFace());
    EXPECT_TRUE(still->isReadFace());
    EXPECT_TRUE(PopupLayer::openLayers(&plain.window.window).isEmpty());
}

TEST(KitFieldText, EmailMenuCopiesWithALateToastAndWritesOnlyWithAComposeCallback)
{
    FieldWorld world;
    FieldText* field =
        world.show({.label = u"E-Mail"_s, .initialValue = u"anna@praxis.de"_s, .readOnly = true, .isEmail = true});
    lumrik::test::clickAt(field->readFace());
    // Without a compose callback the menu has two entries. With one, further down, a third appears
    // between them.
    EXPECT_EQ(menuTexts(world.window.window), (QStringList{u"Kopieren"_s, u"Externes E-Mail-Programm"_s}));
    chooseMenuEntry(world.window.window, u"Kopieren"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"anna@praxis.de"_s);
    // The clipboard is filled at once, but the toast waits 100 ms: nothing after 99, exactly one
    // after 100.
    world.scheduler.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(world.toasts.shown.empty());
    world.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(world.toasts.shown, std::vector<QString>{u"info: E-Mail in die Zwischenablage kopiert."_s});

    lumrik::test::clickAt(field->readFace());
    chooseMenuEntry(world.window.window, u"Externes E-Mail-Programm"_s);
    ASSERT_EQ(world.urls.opened.size(), 1u);
    EXPECT_EQ(world.urls.opened[0].first.scheme(), u"mailto"_s);
    EXPECT_EQ(world.urls.opened[0].first.path(), u"anna@praxis.de"_s);

    // Declared before the second world, so the counter outlives the field whose callback refers to
    // it.
    int composed = 0;
    FieldWorld composing;
    FieldText* writable = composing.show({.label = u"E-Mail"_s,
                                          .initialValue = u"anna@praxis.de"_s,
                                          .readOnly = true,
                                          .isEmail = true,
                                          .onComposeEmail = [&composed] { ++composed; }});
    lumrik::test::clickAt(writable->readFace());
    EXPECT_EQ(menuTexts(composing.window.window),
              (QStringList{u"Kopieren"_s, u"E-Mail schreiben"_s, u"Externes E-Mail-Programm"_s}));
    chooseMenuEntry(composing.window.window, u"E-Mail schreiben"_s);
    EXPECT_EQ(composed, 1);
}

TEST(KitFieldText, CopyToastIsDroppedWhenTheFieldIsGone)
{
    FieldWorld world;
    FieldText* field = world.show({.label = u"Telefon"_s, .initialValue = u"030 1234"_s, .readOnly = true, .isPhone = true});
    lumrik::test::clickAt(field->readFace());
    chooseMenuEntry(world.window.window, u"Kopieren"_s);
    // Removes the field while its toast is still pending. The 200 ms that follow are twice the
    // delay of the e-mail copy above, so a toast that wasn't dropped would have shown. The copied
    // text stays, as it was written before.
    delete field;
    world.scheduler.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(world.toasts.shown.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"030 1234"_s);
}

TEST(KitFieldText, PhoneAndAddressActionsOpenAddressesBuiltFromTheirParts)
{
    FieldWorld world;
    FieldText* phone =
        world.show({.label = u"Telefon"_s, .initialValue = u"+49 (171) 234-56"_s, .readOnly = true, .isPhone = true});
    lumrik::test::clickAt(phone->readFace());
    EXPECT_EQ(menuTexts(world.window.window), (QStringList{u"Kopieren"_s, u"Anrufen"_s, u"Whatsapp"_s}));
    // Whatsapp is chosen before the call, which fixes the order of the recorded addresses: index 0
    // is the https one, index 1 the tel one.
    chooseMenuEntry(world.window.window, u"Whatsapp"_s);
    lumrik::test::clickAt(phone->readFace());
    chooseMenuEntry(world.window.window, u"Anrufen"_s);
    ASSERT_EQ(world.urls.opened.size(), 2u);
    EXPECT_EQ(world.urls.opened[0].first.scheme(), u"https"_s);
    // Blanks, brackets and the hyphen are dropped and the leading plus is kept: "+49 (171) 234-56"
    // becomes "+4917123456". The tel address below keeps the number as it was entered.
    EXPECT_EQ(world.urls.opened[0].first.path(), u"/+4917123456"_s);
    EXPECT_EQ(world.urls.opened[1].first.scheme(), u"tel"_s);
    EXPECT_EQ(world.urls.opened[1].first.path(), u"+49 (171) 234-56"_s);

    FieldWorld maps;
    // The & and the + have a meaning of their own in a query, so this address comes through whole
    // only if it is encoded as a value.
    const QString address = u"Hauptstraße 5 & 7, 10115 Berlin+Mitte"_s;
    FieldText* place = maps.show({.label = u"Adresse"_s, .initialValue = address, .readOnly = true, .isAddress = true});
    lumrik::test::clickAt(place->readFace());
    EXPECT_TRUE(PopupLayer::openLayers(&maps.window.window).isEmpty()) << "an address has no menu";
    ASSERT_EQ(maps.urls.opened.size(), 1u);
    const QUrl url = maps.urls.opened[0].first;
    EXPECT_EQ(maps.urls.opened[0].second, UrlLauncher::Mode::externalApplication);
    EXPECT_EQ(url.path(), u"/maps/search/"_s);
    const QUrlQuery query(url);
    // Exactly two items show that the & in the address didn't start a third one.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue(u"api"_s), u"1"_s);
    EXPECT_EQ(query.queryItemValue(u"query"_s, QUrl::FullyDecoded), address);
    EXPECT_FALSE(url.query(QUrl::FullyEncoded).contains(u"+Mitte"_s)) << "a plus sign is encoded, not read as a blank";
}

TEST(KitFieldText, WithAnEditCallbackATapWaitsForTheDoubleTapThatEdits)
{
    FieldWorld world;
    FieldText* field = nullptr;
    int edits = 0;
    FieldText::Options options{.label = u"Telefon"_s, .initialValue = u"030 1234"_s, .readOnly = true, .isPhone = true};
    options.onEdit = [&edits] { ++edits; };
    field = world.show(options);
    QWidget* face = field->readFace();
    // The double click goes to the window at the centre of the face, so Qt finds the widget under
    // that point as it does for a real mouse.
    QTest::mouseDClick(face->window()->windowHandle(), Qt::LeftButton, {}, face->mapTo(face->window(), face->rect().center()));
    KitWindow::settle();
    // Lets time pass after the double click, to show that its first tap doesn't open the menu
    // later on.
    world.scheduler.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(PopupLayer::openLayers(&world.window.window).isEmpty());

    lumrik::test::clickAt(face);
    // Without an edit callback the menu is open right after the click, as the tests above rely on.
    // With one, a single tap opens it only when the time for a second tap has run out.
    EXPECT_TRUE(PopupLayer::openLayers(&world.window.window).isEmpty());
    world.scheduler.advance(FieldText::kDoubleTapTimeout);
    EXPECT_EQ(PopupLayer::openLayers(&world.window.window).size(), 1);
}

TEST(KitFieldText, HighlightWhenEmptyPaintsLabelAndLineInTheErrorColour)
{
    FieldWorld world;
    // Two blanks instead of an empty text: blanks alone count as empty here too.
    auto controller = std::make_shared<TextController>(u"  "_s);
    FieldText* field = world.show({.label = u"Name"_s, .controller = controller, .highlightWhenEmpty = true});
    EXPECT_TRUE(field->isHighlighted());
    EXPECT_EQ(field->decorator()->look().restingLabel, ThemeHelpers::error());
    EXPECT_EQ(field->decorator()->look().enabledLine, ThemeHelpers::error());
    EXPECT_EQ(field->decorator()->look().enabledWidth, 2);
    EXPECT_EQ(field->decorator()->look().focusedLine, ThemeHelpers::error());
    // Setting the text through the controller is enough to end the highlight. The line goes back
    // from width 2 to 1 and both line colours return to the normal ones.
    controller->setText(u"Anna"_s);
    KitWindow::settle();
    EXPECT_FALSE(field->isHighlighted());
    EXPECT_EQ(field->decorator()->look().enabledLine, ThemeHelpers::secondaryColor());
    EXPECT_EQ(field->decorator()->look().enabledWidth, 1);
    EXPECT_EQ(field->decorator()->look().focusedLine, ThemeHelpers::primaryColor());
}
