/*
 * Groups the entries of a licence registry by package and shows them as a table, with a spinner
 * while loading and a notice when there are none. The constructor builds these three pages and
 * then starts load(), which awaits loadLicenses() and hands the result to showLicenses() to fill
 * the rows and choose the page. The rows and licenses_ keep the same order, so a tapped row's
 * number is also the index of its package.
 */
#include "app/ui/office/screens/licenses/licenses_screen.h"

#include <algorithm>

#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/licenses/license_screen.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

LicensesScreen::LicensesScreen(std::unique_ptr<LicenseRegistry> registry, OpenLicense open, QWidget* parent)
    : QWidget(parent), registry_(std::move(registry)), open_(std::move(open))
{
    setObjectName(QStringLiteral("LicensesScreen"));
    if (!open_) {
        open_ = [this](const LicensePackage& package) {
            navigate(this, LicenseRoute({.name = package.name, .licenses = package.licenses}));
        };
    }

    auto* table = new QWidget;
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TableHeader({TableHeaderColumn{.title = QStringLiteral("Paketname"), .flex = 1}},
                                      {.titleColor = ThemeHelpers::onPrimary(),
                                       .dividerColor = Section::defaultBorderColor()}));
    body_ = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary()), 0, Qt::AlignCenter);
    empty_ = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(16, 32, 16, 32);
    emptyLayout->addWidget(new TextBodyMedium(kEmpty, {.textAlign = Qt::AlignHCenter}), 0, Qt::AlignCenter);
    table_ = new TableBody(&rows_, {.row = {.textColor = ThemeHelpers::onPrimary()},
                                    .onRowTap = [this](const QModelIndex& index) { openRow(index.row()); },
                                    .topPadding = 8,
                                    .bottomPadding = 32});
    // Added first, so the stack shows the spinner until showLicenses() switches to another page.
    body_->addWidget(loading);
    body_->addWidget(empty_);
    body_->addWidget(table_);
    column->addWidget(body_, 1);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 0, 16, 0);
    contentLayout->addWidget(new ShrinkableTableSection(table));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(licensePageFrame(QStringLiteral("Lizenzen"), content));

    // Has to stay last: with a registry that does not wait, the coroutine can reach showLicenses()
    // within this call, and that needs the pages and the table to exist.
    detach(load());
}

LicensesScreen::~LicensesScreen()
{
    // A load still waiting on the registry then finds its token dead and leaves the destroyed
    // screen alone.
    life_.expire();
}

QCoro::Task<QList<LicensePackage>> LicensesScreen::loadLicenses(LicenseRegistry& registry)
{
    QList<LicensePackage> packages;
    for (;;) {
        const std::optional<LicenseEntry> entry = co_await registry.next();
        if (!entry)
            break;
        // A text that covers several packages is added to each of them. Entries for [a, b] and
        // then [a] give a two licences and b one.
        for (const QString& name : entry->packages) {
            auto found = std::find_if(packages.begin(), packages.end(),
                                      [&name](const LicensePackage& package) { return package.name == name; });
            if (found == packages.end()) {
                packages.append({name, {}});
                // append() may move the list's storage, so the iterator from the search is no
                // longer usable and is fetched again.
                found = std::prev(packages.end());
            }
            found->licenses.append(entry->paragraphs);
        }
    }
    // Stable, so names that differ only in case keep their order of first appearance.
    std::stable_sort(packages.begin(), packages.end(), [](const LicensePackage& a, const LicensePackage& b) {
        return a.name.toLower() < b.name.toLower();
    });
    co_return packages;
}

QCoro::Task<void> LicensesScreen::load()
{
    // The token and a share of the registry's ownership are taken before the await. The coroutine
    // can then finish with the registry even if the screen is gone, and touches the screen
    // afterwards only while the token is alive.
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<LicenseRegistry> registry = registry_;
    QList<LicensePackage> packages;
    try {
        packages = co_await loadLicenses(*registry);
    } catch (...) {
        // After a failure the list stays empty, so the screen shows the notice instead of spinning
        // on. Packages grouped before the error are lost with it.
        devLog(QStringLiteral("⚠️ Lizenzen konnten nicht geladen werden: ") + describeError(std::current_exception()));
    }
    if (alive)
        showLicenses(std::move(packages));
}

void LicensesScreen::showLicenses(QList<LicensePackage> packages)
{
    licenses_ = std::move(packages);
    rows_.clear();
    for (const LicensePackage& package : *licenses_) {
        // This is the heading where the first licence has one, otherwise its first paragraph; the
        // cell cuts it to one line. A package whose first licence has no paragraphs gets an empty
        // cell.
        const QString first = package.licenses.isEmpty() || package.licenses.first().isEmpty()
                                  ? QString()
                                  : package.licenses.first().first().text;
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(QList<TableBodyColumn>{{.text = package.name, .flex = 1},
                                                                 {.text = first, .flex = 1, .maxLines = 1}}),
                      TableRoles::cells);
        rows_.appendRow(item);
    }
    body_->setCurrentWidget(licenses_->isEmpty() ? empty_ : static_cast<QWidget*>(table_));
}

bool LicensesScreen::showsEmpty() const
{
    return body_->currentWidget() == empty_;
}

void LicensesScreen::openRow(int row)
{
    if (licenses_ && row >= 0 && row < licenses_->size())
        open_((*licenses_)[row]);
}
