#pragma once

// The treatments table of the practice settings and the service catalogue: name, short name, price and,
// with the flag in wide windows, whether the treatment needs a therapist; sortable by the first three
// columns. Rows open the treatment editor; deleting asks first.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/treatment.h"

class CatalogueTable;
class TableBody;
class TableHeader;

struct TreatmentsSectionOptions {
    // "physiotherapie" or "sporttherapie".
    QString therapyType;
    bool showRequirement = false;
    QString emptyText;
    // Called after the user confirmed.
    std::function<void(const Treatment&)> onDelete;
    std::function<void()> onImport;
    // A row was tapped: the editor for that treatment and the section's therapy type.
    std::function<void(const Treatment&, const QString& therapyType)> onOpen;
};

class TreatmentsSection final : public QWidget {
    Q_OBJECT
public:
    using Options = TreatmentsSectionOptions;

    explicit TreatmentsSection(Options options, QWidget* parent = nullptr);

    // Shows these treatments (sorted when a column is chosen) and this empty text.
    void setTreatments(std::vector<Treatment> treatments, const QString& emptyText);
    // The rows in the order shown.
    const std::vector<Treatment>& shownTreatments() const { return shown_; }
    // "name", "shortName" or "price"; none while unsorted.
    const std::optional<QString>& sortKey() const { return sortKey_; }
    bool sortAscending() const { return ascending_; }

    CatalogueTable* table() const { return table_; }
    TableHeader* header() const;
    TableBody* body() const;

    // The sorted copy of `treatments` by key and direction; none keeps the order.
    static std::vector<Treatment> sorted(std::vector<Treatment> treatments, const std::optional<QString>& key,
                                         bool ascending);
    // The delete question's title and text.
    static QString deleteTitle(const QString& therapyType);
    static QString deleteMessage(const QString& therapyType, const QString& name);

    // Asks, then calls the delete action when confirmed.
    void askDelete(const Treatment& treatment);

private:
    void sortBy(const QString& key, bool ascending);
    void refresh();

    Options options_;
    std::vector<Treatment> given_;
    std::vector<Treatment> shown_;
    QString emptyText_;
    std::optional<QString> sortKey_;
    bool ascending_ = false;
    CatalogueTable* table_;
};
