#pragma once

// The two choosers of fee positions: the catalogue dialog picks single positions of the fee catalogue
// (thousands of them, so an item model shown by a list view with a painting delegate), the block picker
// picks stored service blocks. Both only answer the choice; they change no data.

#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "platform/time/scheduler.h"

class QListView;
class QLabel;
class FieldOutlinedSearch;
class FilterChipsBar;
class TextController;

// One checkable row per entry: a title, a subtitle, ticked, and whether the tick can change.
class CheckRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kSubtitleRole = Qt::UserRole + 1;

    struct Row {
        QString title;
        QString subtitle;
        bool checked = false;
        bool locked = false;
    };

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<Row> rows);
    const QList<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Row> rows_;
};

class ServiceBlockCatalogDialog final : public QWidget {
    Q_OBJECT
public:
    ServiceBlockCatalogDialog(QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys,
                              Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    // Numeric parts compared one by one (a part that is no number counts 0), fewer parts first on a tie:
    // 1 < 1.2 < 2 < 9 < 10 < 39.12 < 39.13.
    static int compareCode(const QString& a, const QString& b);
    // The entries of a type in the filter (all when it is empty) whose name, code, type or short name
    // contains the trimmed, lower-cased query; GebüH before every other schedule, then by code.
    static QList<HeilpraktikerCatalogEntry> visibleEntries(const QList<HeilpraktikerCatalogEntry>& catalog,
                                                           const QString& query, const QSet<QString>& typeFilter);

    void setQuery(const QString& text);
    void setTypeFiltered(const QString& type, bool on);
    // The search field's filter button: shows or hides the type chips, sliding.
    void toggleFilterRow();
    bool isFilterRowShown() const { return filterShown_; }
    FilterChipsBar* filterRow() const { return filterRow_; }
    // Ticks or unticks the shown row; rows already in the block do not change.
    void toggleRow(int row);
    // The chosen entries in catalogue order, never one already in the block.
    QList<HeilpraktikerCatalogEntry> result() const;
    const QList<HeilpraktikerCatalogEntry>& shown() const { return shown_; }
    CheckRowsModel* model() const { return model_; }
    QListView* list() const { return list_; }
    FieldOutlinedSearch* search() const { return search_; }

    // "Positionen hinzufügen": the chosen entries, or none when cancelled.
    static QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>> show(QWidget* context,
                                                                              QList<HeilpraktikerCatalogEntry> catalog,
                                                                              QSet<QString> existingKeys);

private:
    void refresh();
    void rebuildFilterRow();

    QList<HeilpraktikerCatalogEntry> catalog_;
    QSet<QString> existingKeys_;
    QSet<QString> selected_;
    QSet<QString> typeFilter_;
    QString query_;
    QList<HeilpraktikerCatalogEntry> shown_;
    Scheduler& scheduler_;
    std::shared_ptr<TextController> searchText_;
    FieldOutlinedSearch* search_ = nullptr;
    bool filterShown_ = false;
    FilterChipsBar* filterRow_ = nullptr;
    CheckRowsModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
};

class ServiceBlockPickerDialog final : public QWidget {
    Q_OBJECT
public:
    explicit ServiceBlockPickerDialog(std::vector<HeilpraktikerServiceBlock> blocks, QWidget* parent = nullptr);

    // Blocks with an id whose name contains the trimmed, lower-cased query, by name.
    static std::vector<HeilpraktikerServiceBlock> visibleBlocks(const std::vector<HeilpraktikerServiceBlock>& blocks,
                                                                const QString& query);

    void setQuery(const QString& text);
    void toggleRow(int row);
    // The ids of the chosen blocks in the order they were given.
    std::vector<qint64> result() const;
    const std::vector<HeilpraktikerServiceBlock>& shown() const { return shown_; }
    CheckRowsModel* model() const { return model_; }

    // "Block übernehmen": the chosen block ids, or none when cancelled.
    static QCoro::Task<std::optional<std::vector<qint64>>> show(QWidget* context,
                                                               std::vector<HeilpraktikerServiceBlock> blocks);

private:
    void refresh();

    std::vector<HeilpraktikerServiceBlock> blocks_;
    std::set<qint64> selected_;
    QString query_;
    std::vector<HeilpraktikerServiceBlock> shown_;
    std::shared_ptr<TextController> searchText_;
    CheckRowsModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
};
