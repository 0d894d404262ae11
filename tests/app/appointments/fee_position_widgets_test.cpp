/*
 * Tests the widgets for choosing and editing fee positions, and the prompt that shows a
 * questionnaire link as a QR code. Most tests drive a dialog through its own methods, without a
 * window, and compare the keys or ids it returns; those that depend on layout, visibility or
 * animation put the widget in a `KitWindow` and settle before measuring. Animation time comes from
 * a fake scheduler, so a half-open state can be checked exactly.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>

#include "app/ui/office/screens/appointments/detail/appointment_detail_prompts.h"
#include "app/ui/office/screens/appointments/detail/heilpraktiker_item_dialog.h"
#include "app/ui/office/screens/appointments/detail/heilpraktiker_tab.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/office/screens/shared/service_block_catalog_dialog.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/filter_chips_bar.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/wizard/form_qr_code.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qr_decode.h"

using namespace Qt::StringLiterals;

namespace {

// Every entry costs at most 1250 cents, which the dialog shows as "12,50 €". Without a name the
// entry is called after its code, so code 5 becomes "Position 5"; searches for digits can
// therefore match the name as well.
HeilpraktikerCatalogEntry catalogEntry(const QString& type, const QString& code, const QString& name = QString(),
                                std::optional<QString> shortName = std::nullopt)
{
    return {.type = type, .code = code, .name = name.isEmpty() ? u"Position "_s + code : name, .shortName = shortName,
            .priceMaxCents = 1250};
}

// Keeps the order of the entries, so comparing the keys checks sorting and filtering at once. A
// key is type and code joined by a bar, as in "GebüH|39.13".
QStringList shownKeys(const QList<HeilpraktikerCatalogEntry>& entries)
{
    QStringList keys;
    for (const auto& e : entries)
        keys << e.key();
    return keys;
}

// An empty id stands for a block that has not been stored.
HeilpraktikerServiceBlock pickerBlock(std::optional<qint64> id, const QString& name)
{
    HeilpraktikerServiceBlock row;
    row.id = id;
    row.name = name;
    return row;
}

} // namespace

TEST(ServiceBlockCatalogDialog, ListsGebuehBeforeGoaeInCodeOrderAndFilters)
{
    // Deliberately out of order, with codes that plain text sorting would misplace: as text "10"
    // comes before "2" and "39.12" before "9". GOÄ stands first here but must come last.
    const QList<HeilpraktikerCatalogEntry> catalog{
        catalogEntry(u"GOÄ"_s, u"1"_s, u"Beratung"_s),  catalogEntry(u"GebüH"_s, u"39.13"_s, u"Ultraschall"_s, u"US"_s),
        catalogEntry(u"GebüH"_s, u"10"_s),              catalogEntry(u"GebüH"_s, u"2"_s),
        catalogEntry(u"GebüH"_s, u"1.2"_s),             catalogEntry(u"GebüH"_s, u"39.12"_s),
        catalogEntry(u"GebüH"_s, u"9"_s),               catalogEntry(u"GebüH"_s, u"1"_s)};
    EXPECT_EQ(shownKeys(ServiceBlockCatalogDialog::visibleEntries(catalog, QString(), {})),
              (QStringList{u"GebüH|1"_s, u"GebüH|1.2"_s, u"GebüH|2"_s, u"GebüH|9"_s, u"GebüH|10"_s, u"GebüH|39.12"_s,
                           u"GebüH|39.13"_s, u"GOÄ|1"_s}));
    // An empty set of types means no restriction, just as an empty query does.
    struct Case {
        const char* name;
        QString query;
        QSet<QString> types;
        QStringList keys;
    };
    // The blanks around " us " must be trimmed and case ignored to find the short name "US";
    // "Ultraschall" itself does not contain "us". In the last case 39.13 has a name without
    // digits, so it is found by its code.
    const Case cases[] = {
        {"short name, upper case", u" us "_s, {}, {u"GebüH|39.13"_s}},
        {"name", u"BERATUNG"_s, {}, {u"GOÄ|1"_s}},
        {"blanks only", u"   "_s, {}, shownKeys(ServiceBlockCatalogDialog::visibleEntries(catalog, QString(), {}))},
        {"GOÄ only", QString(), {u"GOÄ"_s}, {u"GOÄ|1"_s}},
        {"both types", u"39"_s, {u"GOÄ"_s, u"GebüH"_s}, {u"GebüH|39.12"_s, u"GebüH|39.13"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownKeys(ServiceBlockCatalogDialog::visibleEntries(catalog, c.query, c.types)), c.keys);
    }
    EXPECT_LT(ServiceBlockCatalogDialog::compareCode(u"9"_s, u"10"_s), 0);
    EXPECT_LT(ServiceBlockCatalogDialog::compareCode(u"1"_s, u"1.2"_s), 0);
    // A part that is not a number counts as zero, so "x" and "0" tie.
    EXPECT_EQ(ServiceBlockCatalogDialog::compareCode(u"x"_s, u"0"_s), 0);
}

TEST(ServiceBlockCatalogDialog, ReturnsTheTickedEntriesInCatalogueOrderAndNeverThoseInTheBlock)
{
    const QList<HeilpraktikerCatalogEntry> catalog{catalogEntry(u"GOÄ"_s, u"1"_s, u"Beratung"_s), catalogEntry(u"GebüH"_s, u"5"_s),
                                                   catalogEntry(u"GebüH"_s, u"1"_s)};
    // The second argument holds the keys already in the block. Sorted, the rows are GebüH 1, GebüH
    // 5 and GOÄ 1, and the row numbers below refer to that order.
    ServiceBlockCatalogDialog dialog(catalog, {u"GebüH|1"_s});
    ASSERT_EQ(dialog.model()->rows().size(), 3);
    // A copy, so the checks do not depend on the model's rows staying as they are.
    const CheckRowsModel::Row existing = dialog.model()->rows()[0];
    EXPECT_EQ(existing.title, u"GebüH 1 – Position 1"_s);
    EXPECT_EQ(existing.subtitle, u"Bereits im Block"_s);
    EXPECT_TRUE(existing.checked);
    EXPECT_TRUE(existing.locked);
    EXPECT_EQ(dialog.model()->rows()[1].subtitle, u"Höchstsatz 12,50 €"_s);

    // The row is locked, so this toggle must neither untick it nor bring GebüH 1 into the result.
    dialog.toggleRow(0);
    dialog.toggleRow(2); // GOÄ 1
    dialog.toggleRow(1); // GebüH 5
    // Row numbers follow the filtered list: GOÄ 1 moves from row 2 to row 0 while GebüH 5 is
    // hidden.
    dialog.setQuery(u"beratung"_s);
    ASSERT_EQ(dialog.shown().size(), 1);
    EXPECT_TRUE(dialog.model()->rows()[0].checked) << "a hidden tick stays";
    // The hidden GebüH 5 is still returned, and the order is that of the catalogue passed in, with
    // GOÄ first, not that of the list on screen.
    EXPECT_EQ(shownKeys(dialog.result()), (QStringList{u"GOÄ|1"_s, u"GebüH|5"_s}));
    dialog.setQuery(u"nichts"_s);
    EXPECT_TRUE(dialog.shown().isEmpty());
}

TEST(ServiceBlockCatalogDialog, TheFilterButtonSlidesTheTypeChipsInAndOut)
{
    // Clock and scheduler are declared before the window, so they outlive the dialog that animates
    // on them.
    FakeClock clock;
    FakeScheduler scheduler(clock);
    lumrik::test::KitWindow window(600, 560);
    auto* dialog = window.add(new ServiceBlockCatalogDialog(
        {catalogEntry(u"GOÄ"_s, u"1"_s), catalogEntry(u"GebüH"_s, u"1"_s), catalogEntry(u"GebüH"_s, u"2"_s)}, {}, scheduler));
    window.show();
    EXPECT_EQ(dialog->filterRow()->maximumHeight(), 0) << "hidden at first";

    ButtonIcon* filterButton = nullptr;
    // The search field contains several icon buttons, of which the visible one is taken. The query
    // is still empty at this point.
    for (ButtonIcon* button : dialog->search()->findChildren<ButtonIcon*>()) {
        if (button->isVisible())
            filterButton = button;
    }
    ASSERT_NE(filterButton, nullptr);
    filterButton->button()->click();
    EXPECT_TRUE(dialog->isFilterRowShown());
    // Half the transition must leave the height strictly between closed and full. The later step
    // of a whole transition runs well past the end, so rounding at the last frame does not matter.
    scheduler.advance(FilterChipsBar::kTransition / 2);
    lumrik::test::KitWindow::settle();
    const int halfway = dialog->filterRow()->maximumHeight();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, dialog->filterRow()->sizeHint().height()) << "the row slides in, it does not jump";
    scheduler.advance(FilterChipsBar::kTransition);
    lumrik::test::KitWindow::settle();
    EXPECT_GT(dialog->filterRow()->height(), 0);

    // The chips name the two schedules and filter the list; the chip shows its state afterwards.
    QStringList labels;
    for (QAbstractButton* chip : dialog->filterRow()->chips())
        labels << chip->text();
    EXPECT_EQ(labels, (QStringList{u"GebüH"_s, u"GOÄ"_s}));
    // Chip 1 is GOÄ, as the labels above establish. Clicking it a second time further down lifts
    // the filter, and all three entries return.
    dialog->filterRow()->chips()[1]->click();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(shownKeys(dialog->shown()), QStringList{u"GOÄ|1"_s});
    EXPECT_TRUE(dialog->filterRow()->chips()[1]->isChecked());
    EXPECT_GT(dialog->filterRow()->height(), 0) << "choosing a type leaves the row open";
    dialog->filterRow()->chips()[1]->click();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(dialog->shown().size(), 3);

    // Closing is animated too: halfway there is still some height, and at the end both the limit
    // and the laid-out height are zero, so no gap stays above the list.
    filterButton->button()->click();
    scheduler.advance(FilterChipsBar::kTransition / 2);
    lumrik::test::KitWindow::settle();
    EXPECT_GT(dialog->filterRow()->maximumHeight(), 0);
    scheduler.advance(FilterChipsBar::kTransition);
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(dialog->filterRow()->maximumHeight(), 0);
    EXPECT_EQ(dialog->filterRow()->height(), 0);
}

TEST(ServiceBlockPickerDialog, HidesBlocksWithoutIdAndAnswersInTheGivenOrder)
{
    // The names mix upper and lower case on purpose: by character code "akut" would come after
    // "Zweitbesuch", but it must be listed first. The draft without an id is left out, since the
    // answer consists of ids.
    ServiceBlockPickerDialog picker({pickerBlock(3, u"Zweitbesuch"_s), pickerBlock(std::nullopt, u"Entwurf"_s), pickerBlock(1, u"akut"_s),
                                     pickerBlock(2, u"Erstbesuch"_s)});
    QStringList names;
    for (const auto& shown : picker.shown())
        names << shown.name;
    EXPECT_EQ(names, (QStringList{u"akut"_s, u"Erstbesuch"_s, u"Zweitbesuch"_s}));
    picker.toggleRow(2); // Zweitbesuch
    picker.toggleRow(0); // akut
    // The blocks were passed in as 3, 1, 2, so the answer is 3 before 1 although the list shows
    // block 1 on top.
    EXPECT_EQ(picker.result(), (std::vector<qint64>{3, 1}));
    picker.setQuery(u"ERST"_s);
    ASSERT_EQ(picker.shown().size(), 1u);
    EXPECT_EQ(picker.shown()[0].name, u"Erstbesuch"_s);
}

TEST(HeilpraktikerTab, ShowsThePositionsAndEditsOne)
{
    lumrik::test::KitWindow window;
    std::vector<std::tuple<int, bool, qint64>> updates;
    std::vector<int> removed;
    // What the edit dialog will answer; empty means it was cancelled.
    std::optional<ServiceBlockItemDraft> answer;
    auto* tab = window.add(new HeilpraktikerTab(
        {.onRemove = [&removed](int index) { removed.push_back(index); },
         .onUpdate = [&updates](int index, bool analog, qint64 price) { updates.emplace_back(index, analog, price); },
         .editItem = [&answer](QWidget*, ServiceBlockItemDraft) -> QCoro::Task<std::optional<ServiceBlockItemDraft>> {
             co_return answer;
         }}));
    window.show();
    EXPECT_TRUE(tab->emptyText()->isVisible());
    EXPECT_EQ(tab->emptyText()->text(),
              u"Noch keine Positionen. Füge über die Aktionen Blöcke oder einzelne GebüH/GOÄ-Ziffern hinzu."_s);

    // The analog position gets an "a" after its code, so 9.1 is shown as "9.1a".
    const ServiceBlockItemDraft analog{.type = u"GebüH"_s, .code = u"9.1"_s, .name = u"Hausbesuch"_s, .priceCents = 2950, .isAnalog = true};
    tab->setItems({analog, {.type = u"GOÄ"_s, .code = u"1"_s, .name = u"Beratung"_s, .priceCents = 466}});
    lumrik::test::KitWindow::settle();
    EXPECT_FALSE(tab->emptyText()->isVisible());
    EXPECT_EQ(HeilpraktikerTab::codeLabel(analog), u"GebüH 9.1a"_s);
    EXPECT_EQ(tab->table()->model()->rowCount(), 2);

    // A price of zero and a cleared analog mark are real changes and must arrive as such, not be
    // taken for values left out.
    answer = analog.copyWith({.isAnalog = false, .priceCents = 0});
    QCoro::waitFor(tab->editItem(0));
    answer.reset();
    // The answer is empty now, so row 1 reports nothing and the single update remains that of row
    // 0.
    QCoro::waitFor(tab->editItem(1));
    ASSERT_EQ(updates.size(), 1u) << "a cancelled dialog changes nothing";
    EXPECT_EQ(updates[0], std::make_tuple(0, false, qint64(0)));
}

TEST(HeilpraktikerItemDialog, ParsesThePriceAndKeepsTheRest)
{
    const ServiceBlockItemDraft item{.id = 4, .type = u"GebüH"_s, .code = u"5"_s, .name = u"Beratung"_s, .priceCents = 2050};
    HeilpraktikerItemDialog dialog(item);
    // Cents are shown with a decimal comma and two places: 2050 becomes "20,50".
    EXPECT_EQ(dialog.priceField()->text(), u"20,50"_s);
    struct Case {
        const char* name;
        QString text;
        qint64 cents;
    };
    // Comma and point both separate decimals, and a single decimal counts as tenths: "12,5" is
    // 1250 cents, not 1205. Text without a digit gives 0.
    const Case cases[] = {{"comma", u"12,5"_s, 1250}, {"point", u"7.25"_s, 725}, {"no number", u"."_s, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.priceField()->setText(c.text);
        dialog.analogBox()->setChecked(true);
        const ServiceBlockItemDraft edited = dialog.edited();
        EXPECT_EQ(edited.priceCents, c.cents);
        EXPECT_TRUE(edited.isAnalog);
        // Fields the dialog does not offer for editing must come through unchanged; the id in
        // particular ties the draft to its item.
        EXPECT_EQ(edited.id, item.id);
        EXPECT_EQ(edited.name, item.name);
    }
}

TEST(AppointmentDetailPrompts, TheQuestionnaireLinkShowsAReadableCodeAndCopies)
{
    lumrik::test::KitWindow window(900, 700);
    window.show();
    const QString url = u"https://praxis.example/f/abc"_s;
    const AppointmentDetailPrompts prompts = kitAppointmentDetailPrompts();
    // The task starts at once and stays open until the dialog is answered. It is therefore kept
    // and awaited after the click; waiting for it here would never return.
    QCoro::Task<bool> shown = prompts.showFormLink(&window.window, url);
    lumrik::test::KitWindow::settle();
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
    ASSERT_EQ(hosts.size(), 1);
    auto* dialog = qobject_cast<DialogAlert*>(hosts.last()->card());
    ASSERT_TRUE(dialog);
    const QList<FormQrCode*> codes = dialog->findChildren<FormQrCode*>();
    ASSERT_EQ(codes.size(), 1);
    // White modules on a transparent ground: drawn over black and inverted, with a quiet zone.
    QImage page(codes[0]->image().width() + 80, codes[0]->image().height() + 80, QImage::Format_ARGB32);
    page.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are inverted.
        QPainter painter(&page);
        painter.drawImage(40, 40, codes[0]->image());
    }
    page.invertPixels();
    EXPECT_EQ(QString::fromUtf8(lumrik::test::decodedQrCode(page)), url);
    EXPECT_EQ(dialog->primaryButton()->button()->text(), u"Link kopieren"_s);
    dialog->primaryButton()->button()->click();
    // The primary button answers true. Copying is a separate prompt, called on its own below.
    EXPECT_TRUE(QCoro::waitFor(std::move(shown)));

    prompts.copyToClipboard(url);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
}
