/*
 * Checks fields that choose several items, a text field edited in place and a drop-down that shows
 * its choice in such a field. The dialog works on its own selection, and the field behind it
 * reports a change only on confirm, whereas the drop-down list reports each toggle as it happens.
 * Tests open a dialog or list with a click, reach its content through the open hosts or the field,
 * and compare what the callbacks recorded. The fade test runs on a fake scheduler, so it can look
 * at the opacity halfway.
 */
#include <optional>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/fields/editable_drop_down_multi_select.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/field_drop_down_multi_select.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

struct Service {
    QString name;
    QStringList terms;
    // Compares the name only. Two services with different search terms are still equal, and the
    // list comparisons in the tests below rest on this.
    bool operator==(const Service& other) const { return name == other.name; }
};

// The order counts: the tests pick services by index, and the dialog reports the shown items as
// positions in this list.
const QList<Service> kServices{{u"Krankengymnastik"_s, {u"KG"_s}},
                               {u"Manuelle Lymphdrainage"_s, {u"MLD"_s, u"Ödem"_s}},
                               {u"Wärmetherapie"_s, {u"Fango"_s}}};

QString nameOf(const Service& service)
{
    return service.name;
}

// Looks in the card of the last open host and gives null if there is no host or its card holds no
// such dialog. The pointer is of use only while that dialog is open.
FieldMultiSelectDialog<Service>* openDialog(KitWindow& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
    if (hosts.isEmpty())
        return nullptr;
    return hosts.last()->card()->findChild<FieldMultiSelectDialog<Service>*>();
}

// Gives null when no dialog is open, which the tests use to check that it has closed. A card of
// another type gives null as well.
DialogAlertContent* openFrame(KitWindow& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
    return hosts.isEmpty() ? nullptr : qobject_cast<DialogAlertContent*>(hosts.last()->card());
}

// Turns positions into names through kServices, so it fits only a dialog that was given exactly
// that list.
QStringList shownNames(FieldMultiSelectDialog<Service>& dialog)
{
    QStringList names;
    for (const int position : dialog.shownItems())
        names << kServices[position].name;
    return names;
}

} // namespace

TEST(KitMultiSelect, SearchFindsByLabelOrSearchTermAndSaysWhenNothingMatches)
{
    // This dialog lives on the stack and is never shown. The search works without a window, as it
    // needs only the controller of the search field.
    FieldMultiSelectDialog<Service> dialog({.title = u"Leistungen"_s,
                                            .items = kServices,
                                            .itemLabel = nameOf,
                                            .searchTerms = [](const Service& s) { return s.terms; }});
    QLineEdit* search = dialog.search()->lineEdit();
    ASSERT_NE(search, nullptr);
    struct Case {
        QString query;
        QStringList want;
    };
    // Blanks around the query and the case are ignored, and a hit inside the label is enough: "
    // THERAPIE " finds "Wärmetherapie". "fango" and "ödem" appear in no label and are found
    // through the search terms.
    for (const Case& c : {Case{u""_s, {u"Krankengymnastik"_s, u"Manuelle Lymphdrainage"_s, u"Wärmetherapie"_s}},
                          Case{u"  THERAPIE "_s, {u"Wärmetherapie"_s}},
                          Case{u"fango"_s, {u"Wärmetherapie"_s}},
                          Case{u"ödem"_s, {u"Manuelle Lymphdrainage"_s}},
                          Case{u"Massage"_s, {}}}) {
        SCOPED_TRACE(c.query.toStdString());
        // The same dialog serves all cases, so each query must replace the result of the one
        // before, also when going from hits to none.
        dialog.search()->controller().setText(c.query);
        EXPECT_EQ(shownNames(dialog), c.want);
        bool saysNone = false;
        // Asks isVisibleTo() and not isVisible(), which would be false for everything in a dialog
        // that isn't shown. This also tells a hidden message from a visible one.
        for (BaseText* text : dialog.findChildren<BaseText*>())
            saysNone = saysNone || (text->text() == u"Keine Treffer."_s && text->isVisibleTo(&dialog));
        EXPECT_EQ(saysNone, c.want.isEmpty());
    }
}

TEST(KitMultiSelect, FieldTakesTheSelectionOnlyOnUebernehmen)
{
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "Übernehmen" : "Abbrechen");
        KitWindow window(900, 700);
        std::vector<QList<Service>> changes;
        auto* field = window.add(new FieldDropDownMultiSelect<Service>(
                                     {.label = u"Leistungen"_s,
                                      .items = kServices,
                                      .selected = {kServices[0], kServices[2]},
                                      .itemLabel = nameOf,
                                      .dialogItemLabel = nameOf,
                                      .onChanged = [&changes](const QList<Service>& s) { changes.push_back(s); }}),
                                 Qt::AlignTop);
        window.show();
        EXPECT_EQ(field->text(), u"Krankengymnastik, Wärmetherapie"_s);
        // The focus comes with the reason of the Tab key, which stands for reaching the field by
        // keyboard and not by a click.
        field->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(field->decorator()->isFocusedLook()) << "tabbed in, the underline shows the focus";
        lumrik::test::clickAt(field);
        KitWindow::settle();
        FieldMultiSelectDialog<Service>* dialog = openDialog(window);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->checkBoxes().size(), 3);
        EXPECT_TRUE(dialog->checkBoxes()[0]->value());
        EXPECT_FALSE(dialog->checkBoxes()[1]->value());
        // Unticks the first of the two chosen services. The working selection shrinks to the third
        // one, while the field has reported nothing so far.
        dialog->checkBoxes()[0]->click();
        KitWindow::settle();
        EXPECT_EQ(dialog->workingSelection(), QList<Service>{kServices[2]});
        DialogAlertContent* frame = openFrame(window);
        ASSERT_NE(frame, nullptr);
        if (confirm)
            frame->primaryButton()->button()->click();
        else
            frame->outlinedButtons().last()->button()->click();
        KitWindow::settle();
        EXPECT_EQ(openFrame(window), nullptr);
        // Confirming reports once, with the final selection and not one call per tick. Cancelling
        // closes the dialog too, but the unticked box leaves no trace in the changes.
        if (confirm)
            EXPECT_EQ(changes, std::vector<QList<Service>>{QList<Service>{kServices[2]}});
        else
            EXPECT_TRUE(changes.empty());
    }
}

TEST(KitEditableTextField, SaveDisabledIgnoresEnterAndShowsNoSaveButton)
{
    for (const bool disabled : {true, false}) {
        SCOPED_TRACE(disabled ? "save disabled" : "save enabled");
        KitWindow window(500, 200);
        auto text = std::make_shared<TextController>();
        std::vector<QString> saved;
        // The save callback is set in both rounds, so any difference between them comes from
        // saveDisabled alone. The empty controller together with startEditingWhenEmpty opens the
        // box without a click.
        auto* field = window.add(new EditableTextField({.icon = Symbols::search,
                                                        .onSave = [&saved](const QString& s) { saved.push_back(s); },
                                                        .startEditingWhenEmpty = true,
                                                        .saveDisabled = disabled,
                                                        .controller = text}),
                                 Qt::AlignTop);
        window.show();
        ASSERT_TRUE(field->isEditing());
        EXPECT_EQ(field->saveButton() != nullptr, !disabled);
        QLineEdit* box = field->textBox()->lineEdit();
        // The keys go where a user types: into the box, which holds the focus (the field itself can take
        // the focus too, and a Return meant for it would open editing again).
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClicks(box, u"Berg"_s);
        QTest::keyClick(box, Qt::Key_Return);
        KitWindow::settle();
        // With saving disabled, Return neither saves nor ends the editing, so the typed text stays
        // open in the box. Otherwise it saves "Berg" once and closes the box.
        if (disabled) {
            EXPECT_TRUE(saved.empty());
            EXPECT_TRUE(field->isEditing());
        } else {
            EXPECT_EQ(saved, std::vector<QString>{u"Berg"_s});
            EXPECT_FALSE(field->isEditing());
        }
    }
}

TEST(KitEditableTextField, TrailingSlotCrossFadesOver300ms)
{
    // Clock and scheduler stand before the window, so they are destroyed after it and the field's
    // pointer to the scheduler stays valid for as long as the field lives.
    FakeClock clock;
    FakeScheduler scheduler(clock);
    KitWindow window(500, 200);
    auto* field = window.add(new EditableTextField({.icon = Symbols::search,
                                                    .controller = std::make_shared<TextController>(u"Berg"_s),
                                                    .scheduler = &scheduler}),
                             Qt::AlignTop);
    window.show();
    // A widget without an opacity effect counts as fully opaque, so the checks for 1.0 hold
    // whether or not the effect is still there after a fade.
    const auto opacity = [](QWidget* widget) {
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    // The pointer may rest over the tile as the window shows: it leaves first.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(field, &leave);
    // Runs past the 300 ms of a fade, so one that began when the window was shown is over. The
    // steps of 144 and 160 ms below add up to the same 304.
    scheduler.advance(std::chrono::milliseconds(304));
    EXPECT_EQ(field->trailing(), nullptr) << "the edit symbol shows only on hover";
    EXPECT_EQ(field->fadingOut(), nullptr);

    // The enter event is sent by hand, so the hover doesn't depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(field, &enter);
    QWidget* hint = field->trailing();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(opacity(hint), 0.0);
    scheduler.advance(std::chrono::milliseconds(144));
    // After 144 of 300 ms an even fade would stand at 0.48. The limits of 0.4 and 0.6 leave room
    // for a curve that isn't quite even.
    EXPECT_GT(opacity(hint), 0.4);
    EXPECT_LT(opacity(hint), 0.6);
    scheduler.advance(std::chrono::milliseconds(160));
    EXPECT_EQ(opacity(hint), 1.0);

    // Into editing: the symbol fades out while the save button fades in, and takes no clicks meanwhile.
    lumrik::test::clickAt(field);
    ASSERT_TRUE(field->isEditing());
    ASSERT_NE(field->saveButton(), nullptr);
    // The symbol shown on hover is the very widget that now fades out, so the earlier pointer can
    // be used to follow it.
    EXPECT_EQ(field->fadingOut(), hint);
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    scheduler.advance(std::chrono::milliseconds(144));
    // Both fades run in step: what the button gains the symbol loses, so the sum stays 1 at this
    // point too. The tolerance only covers rounding.
    EXPECT_NEAR(opacity(field->saveButton()) + opacity(hint), 1.0, 1e-9);
    scheduler.advance(std::chrono::milliseconds(160));
    // From here on the hint pointer isn't used any more, because the field no longer keeps that
    // widget as its fading one.
    EXPECT_EQ(field->fadingOut(), nullptr);
    EXPECT_EQ(opacity(field->saveButton()), 1.0);
}

TEST(KitEditableDropDown, ShowsItsLabelUntilAnItemIsChosen)
{
    KitWindow window(600, 500);
    std::optional<QString> value;
    EditableDropDown<QString>* field = nullptr;
    EditableDropDown<QString>::Options options{.icon = Symbols::filter,
                                               .label = u"Raum wählen"_s,
                                               .items = {u"Raum 1"_s, u"Raum 2"_s},
                                               .itemLabel = [](const QString& s) { return s; }};
    // Works on a copy, so options itself never gets a value. Passing it to update() at the end is
    // therefore what clears the choice. The field is captured by reference, as it is created only
    // after this callback.
    options.onChanged = [&](const QString& chosen) {
        value = chosen;
        auto next = options;
        next.value = chosen;
        field->update(next);
    };
    field = window.add(new EditableDropDown<QString>(options), Qt::AlignTop);
    window.show();
    ASSERT_NE(field->labelTile(), nullptr);
    EXPECT_EQ(field->valueTile(), nullptr);
    lumrik::test::clickAt(field->labelTile());
    ASSERT_NE(field->list(), nullptr);
    EXPECT_EQ(field->list()->card()->width(), field->labelTile()->width());
    // Row 1 is "Raum 2". The tap runs onChanged, which updates the field from within its own
    // callback, and the label tile gives way to the value tile.
    field->list()->findChildren<PopupRow*>()[1]->tap();
    KitWindow::settle();
    EXPECT_EQ(value, u"Raum 2"_s);
    EXPECT_EQ(field->labelTile(), nullptr);
    ASSERT_NE(field->valueTile(), nullptr);
    EXPECT_EQ(field->valueTile()->findChild<BaseText*>()->text(), u"Raum 2"_s);
    // A click on the value tile opens the list again instead of editing.
    lumrik::test::clickAt(field->valueTile());
    EXPECT_FALSE(field->valueTile()->isEditing());
    EXPECT_NE(field->list(), nullptr);

    // Cleared while shown: its size hint counts the label tile at once, so a parent that places its
    // controls by their hints right away gives the tile its full height.
    field->update(options);
    ASSERT_NE(field->labelTile(), nullptr);
    // There is no settling between the update and this check, because the size hint must be right
    // at once and not after the next layout pass.
    EXPECT_GE(field->sizeHint().height(), field->labelTile()->sizeHint().height());
}

TEST(KitEditableDropDownMultiSelect, ReportsEveryToggleAtOnce)
{
    KitWindow window(600, 500);
    std::vector<std::pair<QString, bool>> toggles;
    // The owner passes the selection and the text of the tile separately, and this test updates
    // neither after a toggle.
    auto* field = window.add(new EditableDropDownMultiSelect<QString>(
                                 {.icon = Symbols::filter,
                                  .selected = {u"Raum 1"_s},
                                  .text = u"Raum 1"_s,
                                  .items = {u"Raum 1"_s, u"Raum 2"_s},
                                  .itemLabel = [](const QString& s) { return s; },
                                  .onToggle = [&toggles](const QString& s, bool on) { toggles.emplace_back(s, on); }}),
                             Qt::AlignTop);
    window.show();
    lumrik::test::clickAt(field->tile());
    ASSERT_NE(field->list(), nullptr);
    auto* content = field->list()->findChild<MultiSelectDialogContent<QString>*>();
    ASSERT_NE(content, nullptr);
    // toggle() takes the position of an item. Position 0 was chosen and goes off, position 1 goes
    // on, and each call gives one report with the new state.
    content->toggle(0);
    content->toggle(1);
    EXPECT_EQ(toggles, (std::vector<std::pair<QString, bool>>{{u"Raum 1"_s, false}, {u"Raum 2"_s, true}}));
    // The list keeps its own selection: it has moved to "Raum 2" although the field was never
    // given new options. The check boxes follow as well, without being clicked.
    EXPECT_EQ(content->workingSelection(), QStringList{u"Raum 2"_s});
    EXPECT_FALSE(content->checkBoxes()[0]->value());
    EXPECT_TRUE(content->checkBoxes()[1]->value());
}
