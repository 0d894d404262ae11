// The table kit: the shared column layout, the header's sort state and badges, the painted rows (hover-only
// icons, icon clicks apart from row clicks, avatars that arrive later) and the initials.
#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QBuffer>
#include <QTest>
#include <QVBoxLayout>

#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/table/column_title.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_column.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

// Rows whose cells come from a function of the row.
class CellModel final : public QAbstractListModel {
public:
    // The function runs anew on each request for cells, so whatever it captures by reference has
    // to live as long as a view may ask.
    CellModel(int rows, std::function<QList<TableBodyColumn>(int)> cells) : rows_(rows), cells_(std::move(cells)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles get an invalid QVariant: text, colour and icons reach the view inside the
        // cell list and not through Qt's display role.
        if (role != TableRoles::cells)
            return {};
        return QVariant::fromValue(cells_(index.row()));
    }

private:
    int rows_;
    std::function<QList<TableBodyColumn>(int)> cells_;
};

QCoro::Task<QString> unchanged(QString url)
{
    co_return url;
}

// Delivers a 16 × 16 picture of one colour after 100 ms of fake time. The scheduler comes as a
// pointer and the colour by value because the coroutine outlives the call that started it: a
// reference to a temporary colour would dangle after the suspension. PNG is lossless, so the same
// colour can be looked for on the screen afterwards.
QCoro::Task<QByteArray> pictureLater(FakeScheduler* scheduler, QColor color)
{
    co_await scheduler->delay(100ms);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return bytes;
}

// Sends the move straight to the viewport, with no button held, so hovering does not depend on
// where the machine's pointer is. The global position is worked out from the same point to keep
// the event consistent.
void moveTo(QWidget* viewport, QPoint point)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    KitWindow::settle();
}

} // namespace

TEST(TableLayout, FixedWidthsAndSpacersFirstThenTheRestByFlex)
{
    using Slot = TableLayout::Slot;
    // A slot has a fixed width or, with nullopt, a share by its flex factor, which is the flex
    // times 100. The wanted pairs are left edge and width.
    struct Case {
        const char* name;
        QList<Slot> columnSlots;
        int width;
        QList<std::pair<int, int>> want;
    };
    // Gaps of 8 and fixed widths come off first. For 356 with a spacer of 40: 356 - 40 - 2 × 8 =
    // 300, split 200 and 100, at 48 and 256. A fixed 300 in a row of 200 leaves nothing, so the
    // flexible column gets 0 and not a negative width. In the last case 100 - 16 = 84 gives 28
    // three times.
    const Case cases[] = {
        {"equal flex", {{std::nullopt, 100}, {std::nullopt, 100}}, 208, {{0, 100}, {108, 100}}},
        {"spacer and flex 2:1", {{40.0, 0}, {std::nullopt, 200}, {std::nullopt, 100}}, 356, {{0, 40}, {48, 200}, {256, 100}}},
        {"fixed wider than the row", {{300.0, 0}, {std::nullopt, 100}}, 200, {{0, 300}, {308, 0}}},
        {"rounded edges meet", {{std::nullopt, 100}, {std::nullopt, 100}, {std::nullopt, 100}}, 100,
         {{0, 28}, {36, 28}, {72, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableLayout::spans(c.columnSlots, c.width), c.want);
    }
    EXPECT_EQ(TableLayout::flexFactor(1.5), 150);
    EXPECT_EQ(TableLayout::flexFactor(0.333), 33);
}

TEST(TableKit, ColumnsTooWideForTheWindowLeaveHeaderAndRowsAlike)
{
    KitWindow window(650, 400);
    const QList<TableHeaderColumn> columns{{.title = u"Name"_s, .flex = 2},
                                           {.title = u"Telefon"_s, .minScreenWidth = 600},
                                           {.title = u"E-Mail"_s, .minScreenWidth = 700},
                                           {.title = u"Nächster Termin"_s, .minScreenWidth = 900}};
    auto* header = window.add(new TableHeader(columns));
    // The cells repeat the flex and the minimum widths of their columns, because here header and
    // rows are given separate lists. At 650 the column asking for 600 stays and those asking for
    // 700 and 900 go.
    CellModel model(3, [](int) {
        return QList<TableBodyColumn>{{.text = u"Anna Berg"_s, .flex = 2},
                                      {.text = u"030 123"_s, .minScreenWidth = 600},
                                      {.text = u"anna@example.de"_s, .minScreenWidth = 700},
                                      {.text = u"05.03."_s, .minScreenWidth = 900}};
    });
    auto* body = window.add(new TableBody(&model));
    window.show();

    QStringList titles;
    for (ColumnTitle* title : header->shownTitles())
        titles << title->title()->label()->text();
    EXPECT_EQ(titles, (QStringList{u"Name"_s, u"Telefon"_s}));
    const QList<TableBodyColumn> cells = TableBody::cellsOf(model.index(0));
    // Boxes come for the visible cells alone; cell is the index in the full list, which leads from
    // a box back to its content once columns have dropped out.
    const QList<TableBodyRow::CellBox> boxes = body->rowDelegate()->layoutRow(body->rowRect(model.index(0)), cells, 650);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].cell, 0);
    EXPECT_EQ(boxes[1].cell, 1);
    // The cells start where their titles start.
    const QList<ColumnTitle*> shown = header->shownTitles();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(shown[i]->mapTo(&window.window, QPoint(0, 0)).x(),
                  body->viewport()->mapTo(&window.window, boxes[i].rect.topLeft()).x());
        EXPECT_EQ(shown[i]->width(), boxes[i].rect.width());
    }
}

TEST(TableKit, SortableTitlesShowTheDirectionAndReportIt)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    QList<std::pair<QString, bool>> reported;
    const auto reportAs = [&reported](QString column) {
        return [&reported, column](bool ascending) { reported.append({column, ascending}); };
    };
    KitWindow window(900, 300);
    auto* header = window.add(new TableHeader({{.title = u"Name"_s, .sortable = true, .onSort = reportAs(u"Name"_s)},
                                               {.title = u"Geburtstag"_s, .sortable = true, .onSort = reportAs(u"Geburtstag"_s)},
                                               {.title = u"Notiz"_s, .badgeCount = 0},
                                               {.title = u"Offen"_s, .badgeCount = 3, .badgeTooltip = u"3 offene Rechnungen"_s}},
                                              {}, scheduler));
    window.show();
    const auto arrow = [header](int column) { return header->titleAt(column)->indicator()->symbol(); };
    EXPECT_EQ(arrow(0), std::nullopt);

    // The first click on a column reports ascending as false and points the arrow down, the second
    // reverses both. Moving to another column clears the old arrow and starts with descending
    // again.
    lumrik::test::clickAt(header->titleAt(0));
    scheduler.advance(200ms);
    EXPECT_EQ(arrow(0), SortIndicator::kArrowDown);
    lumrik::test::clickAt(header->titleAt(0));
    EXPECT_EQ(arrow(0), SortIndicator::kArrowUp);
    lumrik::test::clickAt(header->titleAt(1));
    EXPECT_EQ(arrow(0), std::nullopt);
    EXPECT_EQ(arrow(1), SortIndicator::kArrowDown);
    const QList<std::pair<QString, bool>> want{{u"Name"_s, false}, {u"Name"_s, true}, {u"Geburtstag"_s, false}};
    EXPECT_EQ(reported, want);

    // Not sortable: no arrow, taps change nothing.
    EXPECT_EQ(header->titleAt(2)->indicator(), nullptr);
    lumrik::test::clickAt(header->titleAt(2));
    EXPECT_EQ(header->sortedColumn(), 1);
    EXPECT_EQ(header->titleAt(2)->badge(), nullptr) << "a count of 0 shows no badge";
    ASSERT_NE(header->titleAt(3)->badge(), nullptr);
    EXPECT_EQ(header->titleAt(3)->badge()->count(), 3);
    EXPECT_EQ(header->titleAt(3)->badge()->tooltip()->message(), u"3 offene Rechnungen"_s);
    EXPECT_EQ(ColumnTitle::indicatorColor({.dark = true}), ThemeHelpers::black(0.87));
    EXPECT_EQ(ColumnTitle::indicatorColor({.dark = false}), ThemeHelpers::primaryColor());
}

TEST(TableKit, ActionIconsShowOnHoverAndTheirClicksAreNotRowClicks)
{
    int rowTaps = 0;
    int iconTaps = 0;
    CellModel model(4, [&iconTaps](int) {
        return QList<TableBodyColumn>{{.text = u"Rechnung 2026-001"_s, .flex = 2},
                                      {.iconCallback = [&iconTaps] { ++iconTaps; },
                                       .color = ThemeHelpers::statusRed(),
                                       .actionIcon = Symbols::check,
                                       .actionTooltip = u"Als bezahlt markieren"_s}};
    });
    KitWindow window(800, 400);
    auto* body = window.add(new TableBody(&model, {.onRowTap = [&rowTaps](const QModelIndex&) { ++rowTaps; }}));
    window.show();
    const QModelIndex first = model.index(0);
    const QList<TableBodyRow::CellBox> boxes =
        body->rowDelegate()->layoutRow(body->rowRect(first), TableBody::cellsOf(first), 800);
    // The icon is painted and is no child widget, so its place is worked out from the cell's box,
    // for the clicks as well as for the pixel counts.
    const QRect icon = TableBodyRow::iconButtonRect(boxes[1].rect);
    const auto iconInk = [&] {
        return lumrik::test::countPixels(body->viewport()->grab().toImage(), ThemeHelpers::statusRed(), 24, icon);
    };
    EXPECT_EQ(iconInk(), 0) << "invisible while the row is not hovered";
    moveTo(body->viewport(), QPoint(20, icon.center().y()));
    EXPECT_EQ(body->hoveredRow(), 0);
    EXPECT_GT(iconInk(), 10);
    EXPECT_EQ(body->viewport()->cursor().shape(), Qt::PointingHandCursor);

    moveTo(body->viewport(), icon.center());
    EXPECT_EQ(body->hoveredIcon(), 1);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, icon.center());
    EXPECT_EQ(iconTaps, 1);
    EXPECT_EQ(rowTaps, 0);
    // x = 40 lies in the text cell of the same row, so the click belongs to the row and leaves the
    // icon's count alone.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, QPoint(40, icon.center().y()));
    EXPECT_EQ(rowTaps, 1);
    EXPECT_EQ(iconTaps, 1);

    // The pointer was not really there, so its leaving has to be sent as well; it goes to the body
    // itself and not to the viewport.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(body, &leave);
    EXPECT_EQ(body->hoveredRow(), std::nullopt);
    EXPECT_EQ(iconInk(), 0);
}

TEST(TableKit, AvatarsShowInitialsUntilThePictureArrives)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    SupabaseImageBytes store({.resolve = unchanged,
                              .download = [&scheduler](QString) { return pictureLater(&scheduler, ThemeHelpers::statusGreen()); }});
    CellModel model(2, [](int row) {
        TableBodyColumn avatar{.text = u"Müller, Anna"_s, .avatar = true};
        if (row == 0)
            avatar.imagePath = u"https://speicher.example/patients/1/a.png"_s;
        return QList<TableBodyColumn>{avatar};
    });
    KitWindow window(600, 300);
    auto* body = window.add(new TableBody(&model, {.store = &store}));
    window.show();
    // The avatar is 32 wide, 16 from the left and centred in the row. Taking 6 off each side
    // leaves a square of 20 × 20 whose corners are about 14 from the centre, inside the radius of
    // 16, so no edge pixels count. Of its 400 pixels more than 200 have to be green in the end.
    const QRect circle = QRect(16, body->rowRect(model.index(0)).center().y() - 16, 32, 32).adjusted(6, 6, -6, -6);
    const auto green = [&] {
        return lumrik::test::countPixels(body->viewport()->grab().toImage(), ThemeHelpers::statusGreen(), 10, circle);
    };
    EXPECT_EQ(green(), 0) << "the initials while the picture loads";
    EXPECT_TRUE(store.isLoading(u"https://speicher.example/patients/1/a.png"_s));
    scheduler.advance(100ms);
    KitWindow::settle();
    EXPECT_GT(green(), 200) << "the row drawn again with the picture";
}

TEST(TableKit, InitialsOfTheAvatar)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Müller, Anna", "MA"}, {"Anna-Lena", "AL"}, {"Dr. Hans", "DH"}, {"Ö", "ÖÖ"},   {"  ", "??"},
        {"anna", "AN"},         {"!!!", "??"},       {"a  b c", "AB"},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(resolveInitials(QString::fromUtf8(text)), QString::fromUtf8(want));
    }
}

TEST(TableKit, OneColumnListFeedsTheHeaderAndTheRows)
{
    // The model answers only a name per row; the columns make the cells.
    class Names final : public QAbstractListModel {
    public:
        int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
        QVariant data(const QModelIndex& index, int role) const override
        {
            // Leaves the cells role unanswered, so the rows have nothing to show unless the body
            // makes the cells from the columns.
            return role == Qt::DisplayRole ? QVariant(index.row() == 0 ? u"Anna Berg"_s : u"Bernd Kurz"_s) : QVariant();
        }
    } model;
    QList<std::pair<QString, bool>> sorted;
    TableColumns columns{
        {.title = u"Name"_s,
         .flex = 2,
         .sortKey = u"name"_s,
         .cell = [](const QModelIndex& index) { return TableBodyColumn{.text = index.data().toString()}; }},
        {.title = u"Telefon"_s, .cell = [](const QModelIndex&) { return TableBodyColumn{.text = u"030 123"_s}; }},
    };
    KitWindow window(800, 300);
    auto* body = window.add(new TableBody(&model));
    const auto onSort = [&sorted](const QString& key, bool ascending) { sorted.append({key, ascending}); };
    // Takes the header as an argument because it is replaced further down. An ASSERT in a lambda
    // leaves just the lambda, so the test goes on after a failure in here. Looking at row 1 shows
    // that the cell function gets the index of its own row.
    const auto check = [&](TableHeader* header, const QStringList& titles) {
        QStringList shown;
        for (ColumnTitle* title : header->shownTitles())
            shown << title->title()->label()->text();
        EXPECT_EQ(shown, titles);
        const QList<TableBodyColumn> cells = body->cellsAt(model.index(1));
        ASSERT_EQ(cells.size(), 2);
        EXPECT_EQ(cells[0].text, u"Bernd Kurz"_s);
        const QList<TableBodyRow::CellBox> boxes = body->rowDelegate()->layoutRow(body->rowRect(model.index(1)), cells, 800);
        ASSERT_EQ(boxes.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(header->shownTitles()[i]->width(), boxes[i].rect.width()) << "column " << i;
            EXPECT_EQ(header->shownTitles()[i]->mapTo(&window.window, QPoint(0, 0)).x(),
                      body->viewport()->mapTo(&window.window, boxes[i].rect.topLeft()).x());
        }
    };

    body->setColumns(columns);
    auto* header = new TableHeader(columns, onSort);
    static_cast<QVBoxLayout*>(window.window.layout())->insertWidget(0, header);
    window.show();
    check(header, {u"Name"_s, u"Telefon"_s});
    lumrik::test::clickAt(header->titleAt(0));
    EXPECT_EQ(sorted, (QList<std::pair<QString, bool>>{{u"name"_s, false}})) << "the column's sort key";

    // One entry changes: its title and its width rule reach the header and the rows alike.
    columns[0].title = u"Patient"_s;
    columns[0].width = 150;
    body->setColumns(columns);
    // Deleting the old header also takes it out of the layout, so that the new one stands alone
    // above the rows.
    delete header;
    header = new TableHeader(columns, onSort);
    static_cast<QVBoxLayout*>(window.window.layout())->insertWidget(0, header);
    // A layout shows a widget added to a visible window through a queued call, so the new header
    // is ready to be measured only after this.
    KitWindow::settle();
    check(header, {u"Patient"_s, u"Telefon"_s});
    // The fixed width wins over the flex of 2 that the column still has.
    EXPECT_EQ(header->shownTitles()[0]->width(), 150);
}
