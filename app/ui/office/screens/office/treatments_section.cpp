/*
 * Shows treatments in a sortable table and passes taps, imports and confirmed deletions to the
 * callbacks in the options. given_ keeps the list as it was delivered, and refresh() derives
 * shown_ from it with the current sort. The table is told only a row count, while the cells and
 * the row tap work on shown_, so the two must change together. setTreatments() and sortBy() both
 * end in refresh(), which keeps them in step.
 */
#include "app/ui/office/screens/office/treatments_section.h"

#include <algorithm>

#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kTreatmentIcon{0xF109};   // a medical bag
constexpr Symbol kSportIcon{0xEB43};       // a dumbbell
constexpr int kRequirementMinWidth = 700;

// The match is exact and case-sensitive; any other value, an empty one included, gets the wording
// and icon for treatments.
bool isSportType(const QString& therapyType)
{
    return therapyType == u"sporttherapie";
}

// For display only: a missing or blank short name shows as "-", and " KG " as "KG". Sorting
// compares the untrimmed value, a missing one as empty.
QString shortNameOf(const Treatment& treatment)
{
    const QString trimmed = treatment.shortName.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? u"-"_s : trimmed;
}

} // namespace

TreatmentsSection::TreatmentsSection(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    const bool sport = isSportType(options_.therapyType);
    using CatalogueCells::over;
    TableColumns columns;
    // The sort keys must match the ones sorted() tests; a key it does not know falls through to
    // the name.
    columns << over({.title = sport ? u"Sporttherapie"_s : u"Behandlung"_s, .flex = 2, .sortKey = u"name"_s}, shown_,
                    [](const Treatment& treatment, int) { return CatalogueCells::text(treatment.name); })
            << over({.title = u"Kürzel"_s, .sortKey = u"shortName"_s}, shown_,
                    [](const Treatment& treatment, int) { return CatalogueCells::text(shortNameOf(treatment)); })
            << over({.title = u"Preis"_s, .sortKey = u"price"_s}, shown_, [](const Treatment& treatment, int) {
                   return CatalogueCells::text(formatPriceListCents(treatment.priceCents));
               });
    if (options_.showRequirement)
        columns << over({.title = u"Benötigt"_s, .minScreenWidth = kRequirementMinWidth}, shown_,
                        [](const Treatment& treatment, int) {
                            return CatalogueCells::text(treatment.withoutTherapist ? u"Nur Raum"_s : u"Therapeut"_s);
                        });
    // The treatment is captured by value, so the question still concerns the same one if shown_ is
    // replaced before the tap.
    columns << over({.width = CatalogueCells::kActionWidth}, shown_, [this](const Treatment& treatment, int) {
        return CatalogueCells::deleteAction([this, treatment] { askDelete(treatment); });
    });

    table_ = new CatalogueTable(
        {.columns = columns,
         .onSort = [this](const QString& key, bool ascending) { sortBy(key, ascending); },
         .onRowTap =
             [this](int row) {
                 // The row counts in the order shown, so it indexes shown_ and not given_.
                 if (row >= 0 && row < int(shown_.size()) && options_.onOpen)
                     options_.onOpen(shown_[std::size_t(row)], options_.therapyType);
             },
         .emptyText = options_.emptyText,
         .emptyIcon = sport ? kSportIcon : kTreatmentIcon,
         .emptyActionLabel = sport ? u"Standard-Sporttherapien hinzufügen"_s : u"Standardbehandlungen importieren"_s,
         .onEmptyAction =
             [this] {
                 if (options_.onImport)
                     options_.onImport();
             }},
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    emptyText_ = options_.emptyText;
}

TableHeader* TreatmentsSection::header() const
{
    return table_->header();
}

TableBody* TreatmentsSection::body() const
{
    return table_->body();
}

void TreatmentsSection::setTreatments(std::vector<Treatment> treatments, const QString& emptyText)
{
    given_ = std::move(treatments);
    emptyText_ = emptyText;
    refresh();
}

void TreatmentsSection::sortBy(const QString& key, bool ascending)
{
    sortKey_ = key;
    ascending_ = ascending;
    refresh();
}

void TreatmentsSection::refresh()
{
    // Sorting starts from given_ each time, so equal rows keep the delivered order and not that of
    // the previous sort. shown_ must be set before showRows().
    shown_ = sorted(given_, sortKey_, ascending_);
    table_->showRows(int(shown_.size()), emptyText_);
}

std::vector<Treatment> TreatmentsSection::sorted(std::vector<Treatment> treatments, const std::optional<QString>& key,
                                                 bool ascending)
{
    if (!key)
        return treatments;
    const auto compare = [&key](const Treatment& a, const Treatment& b) -> int {
        if (*key == u"price")
            return a.priceCents < b.priceCents ? -1 : (a.priceCents > b.priceCents ? 1 : 0);
        if (*key == u"shortName")
            return QString::compare(a.shortName.value_or(QString()), b.shortName.value_or(QString()));
        // Compares by character code, so case matters: "Zirkel" comes before "atem".
        return QString::compare(a.name, b.name);
    };
    // Descending flips the test, not the finished list, so ties keep their order both ways: 30, 20
    // (A), 20 (B) becomes A, B, 30 or 30, A, B.
    std::stable_sort(treatments.begin(), treatments.end(), [&](const Treatment& a, const Treatment& b) {
        const int order = compare(a, b);
        return ascending ? order < 0 : order > 0;
    });
    return treatments;
}

QString TreatmentsSection::deleteTitle(const QString& therapyType)
{
    return isSportType(therapyType) ? u"Sporttherapie löschen"_s : u"Behandlung löschen"_s;
}

QString TreatmentsSection::deleteMessage(const QString& therapyType, const QString& name)
{
    return u"Möchtest du die "_s + (isSportType(therapyType) ? u"Sporttherapie"_s : u"Behandlung"_s) + u' ' + name
        + u" wirklich löschen?\nEin Verweis auf diese Behandlung bleibt in bestehenden Terminen erhalten."_s;
}

void TreatmentsSection::askDelete(const Treatment& treatment)
{
    // The lambda holds copies of the callback and the treatment and not this, so it depends on
    // neither the section nor the passed reference when it runs after the answer.
    std::function<void(const Treatment&)> onDelete = options_.onDelete;
    askCatalogueDelete(this, deleteTitle(options_.therapyType), deleteMessage(options_.therapyType, treatment.name),
                       [onDelete, treatment] {
                           if (onDelete)
                               onDelete(treatment);
                       });
}
