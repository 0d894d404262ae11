// The painted table kit against a plain QTableView, in the same run, offscreen at 1280 × 800: building a
// 10 000-row patient-like table (avatar with initials, name, birth date, phone, therapist pill, next
// appointment, an action icon shown on hover) and painting it the first time, then a jump to row 5 000 and
// its repaint. The plain view shows the same texts from a QAbstractTableModel. Counters: milliseconds of
// this thread's CPU time per build-and-paint and per jump, for both, and their ratios (the kit's over the
// plain view's; the target is at most 2).
#include <ctime>

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/theme/app_fonts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "bench/app_bench_support.h"

namespace {

constexpr int kRows = 10'000;
constexpr int kJumpRow = 5'000;

using bench::cpuMilliseconds;

// The texts of one row, made beforehand so that both models hand out the same strings and neither
// formats them while painting.
struct PatientTexts {
    QString name;
    QString birthDate;
    QString phone;
    QString therapist;
    QString next;
};

// The shared rows, built on the first call and kept until the process ends. The models index them
// by row number, so the vector must hold kRows entries.
const std::vector<PatientTexts>& patients()
{
    static const std::vector<PatientTexts> rows = [] {
        const QStringList first{QStringLiteral("Anna"), QStringLiteral("Jürgen"), QStringLiteral("Özlem"),
                                QStringLiteral("Paul"), QStringLiteral("Marie"), QStringLiteral("Lukas")};
        const QStringList last{QStringLiteral("Müller"), QStringLiteral("Schmidt"), QStringLiteral("Weiß"),
                               QStringLiteral("Özdemir"), QStringLiteral("Becker"), QStringLiteral("Koch")};
        std::vector<PatientTexts> made;
        made.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Row 8 gives last[8 % 6] and first[(8 / 7) % 6], so "Weiß, Jürgen", born
            // "09.09.1948", phone "0171 1000008". Days stop at 28, which keeps each date valid in
            // any month, and years run from 1940 to 1999. Rows divisible by 3 show a dash instead
            // of a next appointment.
            made.push_back({last[i % last.size()] + QStringLiteral(", ") + first[(i / 7) % first.size()],
                            QStringLiteral("%1.%2.19%3").arg(1 + i % 28, 2, 10, QChar(u'0')).arg(1 + i % 12, 2, 10, QChar(u'0')).arg(40 + i % 60),
                            QStringLiteral("0171 %1").arg(1000000 + i),
                            QStringLiteral("Mara Lind"),
                            i % 3 ? QStringLiteral("Mo., 09.03. 10:00") : QStringLiteral("–")});
        }
        return made;
    }();
    return rows;
}

// The name stays the same while the colour index cycles through 0 to 9 with the row, so
// neighbouring rows differ in colour. The index must not be negative, as % would then give a
// negative colour.
Therapist benchTherapist(int index)
{
    Therapist therapist;
    therapist.firstName = QStringLiteral("Mara");
    therapist.lastName = QStringLiteral("Lind");
    therapist.color = index % 10;
    return therapist;
}

// The kit's model: each row's cells made when the row is drawn.
class KitModel final : public QAbstractListModel {
public:
    // A valid parent means a child level, which a flat list does not have, hence 0 rows there.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles get an empty value, so the cells are built for this one request alone.
        if (role != TableRoles::cells)
            return {};
        const PatientTexts& row = patients()[std::size_t(index.row())];
        // The six cells follow the order of the header columns in kitTable, and flex and
        // minScreenWidth repeat the header's values. Change both places together, or the cells no
        // longer belong to the titles above them.
        return QVariant::fromValue(QList<TableBodyColumn>{
            {.text = row.name, .flex = 2, .avatar = true},
            {.text = row.birthDate, .minScreenWidth = 600},
            {.text = row.phone, .minScreenWidth = 700},
            {.therapist = benchTherapist(index.row()), .therapistColumn = true},
            {.text = row.next, .minScreenWidth = 900},
            {.iconCallback = [] {}, .actionIcon = Symbol{0xE5CA}},
        });
    }
};

// The comparison model: one string per cell under the display role. It has five columns, as the
// kit's action icon has no counterpart here.
class PlainModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // For fonts, colours, alignment and the like the view falls back to its defaults.
        if (role != Qt::DisplayRole)
            return {};
        const PatientTexts& row = patients()[std::size_t(index.row())];
        switch (index.column()) {
        case 0:
            return row.name;
        case 1:
            return row.birthDate;
        case 2:
            return row.phone;
        case 3:
            return row.therapist;
        // Column 4, the next appointment, is the one that lands here, since columnCount ends at 5.
        default:
            return row.next;
        }
    }
};

// Builds the header and body in one window without a parent. The layout makes both its children,
// so deleting the returned window frees them too. The model stays with the caller and must outlive
// the window, which reads it while painting.
QWidget* kitTable(KitModel& model)
{
    auto* window = new QWidget;
    window->resize(1280, 800);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TableHeader({{.title = QStringLiteral("Name"), .flex = 2, .sortable = true},
                                       {.title = QStringLiteral("Geburtsdatum"), .minScreenWidth = 600},
                                       {.title = QStringLiteral("Telefon"), .minScreenWidth = 700},
                                       {.title = QStringLiteral("Therapeut")},
                                       {.title = QStringLiteral("Nächster Termin"), .minScreenWidth = 900},
                                       {.spacer = true}}));
    layout->addWidget(new TableBody(&model, {.row = {.textColor = ThemeHelpers::onPrimary()}, .onRowTap = [](const QModelIndex&) {}}));
    return window;
}

// The same outer size as the kit's window. setModel takes no ownership, so the caller deletes the
// view and keeps the model alive until then.
QTableView* plainTable(PlainModel& model)
{
    auto* view = new QTableView;
    view->resize(1280, 800);
    view->setModel(&model);
    // With a fixed height of 61 pixels, about 13 rows fit into the 800 pixels, so a repaint covers
    // a screenful and not the whole table.
    view->verticalHeader()->setDefaultSectionSize(61);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return view;
}

void prepare()
{
    bench::ensureApplication();
    // The static initialiser registers the fonts once per process. It must come after
    // ensureApplication, because Qt's font database needs the application object.
    static const bool fonts = [] {
        registerAppFonts(bundledFontsDir());
        return true;
    }();
    (void)fonts;
}

// Shows the window and paints it once, as the first frame would.
void showAndPaint(QWidget* window)
{
    // Events are processed between show and grab so that pending layout and polish work is done
    // before the window is drawn into a pixmap.
    window->show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window->grab());
}

// Kit and plain view take turns inside one iteration, so a slow phase of the machine touches both
// sums. The timed span covers construction, showing and painting; the deletes fall outside it.
void BM_TableBuildAndFirstPaint(benchmark::State& state)
{
    prepare();
    KitModel kitModel;
    PlainModel plainModel;
    double kitMs = 0;
    double plainMs = 0;
    for (auto _ : state) {
        double start = cpuMilliseconds();
        QWidget* kit = kitTable(kitModel);
        showAndPaint(kit);
        kitMs += cpuMilliseconds() - start;
        delete kit;

        start = cpuMilliseconds();
        QTableView* plain = plainTable(plainModel);
        showAndPaint(plain);
        plainMs += cpuMilliseconds() - start;
        delete plain;
    }
    const double runs = double(state.iterations());
    state.counters["kit_ms"] = kitMs / runs;
    state.counters["plain_ms"] = plainMs / runs;
    // Taken from the sums, so the number of runs cancels out: 30 ms against 20 ms gives 1.5.
    state.counters["ratio"] = kitMs / plainMs;
}
BENCHMARK(BM_TableBuildAndFirstPaint)->Unit(benchmark::kMillisecond);

// Both tables are built and painted once before the loop, so the timings hold just the scroll and
// the repaint that follows.
void BM_TableJumpAndRepaint(benchmark::State& state)
{
    prepare();
    KitModel kitModel;
    PlainModel plainModel;
    QWidget* kit = kitTable(kitModel);
    showAndPaint(kit);
    // kitTable returns the outer window, so the body is looked up among its children.
    auto* body = kit->findChild<TableBody*>();
    QTableView* plain = plainTable(plainModel);
    showAndPaint(plain);
    double kitMs = 0;
    double plainMs = 0;
    int jumps = 0;
    for (auto _ : state) {
        // There and back, so every jump paints new rows.
        for (const int row : {kJumpRow, 0}) {
            double start = cpuMilliseconds();
            body->scrollTo(kitModel.index(row), QAbstractItemView::PositionAtTop);
            benchmark::DoNotOptimize(kit->grab());
            kitMs += cpuMilliseconds() - start;

            start = cpuMilliseconds();
            plain->scrollTo(plainModel.index(row, 0), QAbstractItemView::PositionAtTop);
            benchmark::DoNotOptimize(plain->grab());
            plainMs += cpuMilliseconds() - start;
            ++jumps;
        }
    }
    // An iteration makes two jumps, down and back, so the divisor is twice the iteration count.
    state.counters["kit_ms_per_jump"] = kitMs / jumps;
    state.counters["plain_ms_per_jump"] = plainMs / jumps;
    state.counters["ratio"] = kitMs / plainMs;
    // The widgets go before the models, which live on this function's stack.
    delete kit;
    delete plain;
}
BENCHMARK(BM_TableJumpAndRepaint)->Unit(benchmark::kMillisecond);

} // namespace
