#pragma once

#include <memory>

#include <QHash>
#include <QString>

#include "platform/reactive/stream_controller.h"

// The broadcast stream of changed table names that keeps the live queries current. Every write through the
// adapters announces its table here; delivery is queued on the event loop (see stream.h), so live queries
// refresh after the writing call has returned.
//
// A load of a whole table (page after page from the backend) is announced with beginLoad and endLoad. While
// a table is being loaded its changes are held back: when the last load of it ends, the table is announced
// once if anything changed meanwhile, so that the live queries over it run once at the end instead of once
// per stored page. Table names compare case-insensitively.
class ChangeListener : public StreamController<QString> {
public:
    // Announces `table`, or remembers the change while the table is being loaded.
    void add(QString table)
    {
        if (const auto load = loads_.find(table.toLower()); load != loads_.end()) {
            load->changed = true;
            return;
        }
        StreamController<QString>::add(std::move(table));
    }

    // Loads may overlap, also of one table: the table is held back until every load of it has ended.
    void beginLoad(const QString& table) { ++loads_[table.toLower()].depth; }
    void endLoad(const QString& table)
    {
        const auto load = loads_.find(table.toLower());
        if (load == loads_.end() || --load->depth > 0)
            return;
        const bool changed = load->changed;
        loads_.erase(load);
        if (changed && !isClosed())
            StreamController<QString>::add(table);
    }
    bool isLoading(const QString& table) const { return loads_.contains(table.toLower()); }

private:
    struct Load {
        int depth = 0;
        bool changed = false;
    };
    QHash<QString, Load> loads_; // by lower-case table name
};

inline std::shared_ptr<ChangeListener> makeChangeListener()
{
    return std::make_shared<ChangeListener>();
}

// Holds a table's changes back for as long as it lives (beginLoad when made, endLoad when destroyed).
class TableLoadAnnouncement {
public:
    TableLoadAnnouncement(std::shared_ptr<ChangeListener> listener, QString table)
        : listener_(std::move(listener)), table_(std::move(table))
    {
        if (listener_)
            listener_->beginLoad(table_);
    }
    ~TableLoadAnnouncement()
    {
        if (listener_)
            listener_->endLoad(table_);
    }
    TableLoadAnnouncement(const TableLoadAnnouncement&) = delete;
    TableLoadAnnouncement& operator=(const TableLoadAnnouncement&) = delete;

private:
    std::shared_ptr<ChangeListener> listener_;
    QString table_;
};
