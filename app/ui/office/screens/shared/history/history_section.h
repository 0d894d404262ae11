#pragma once

// The change history: a page of 50 audit entries as sentences with their changed fields, newest first,
// with "Zurück" / "Nächste Seite" between pages. For one record it sits in the "Historie" dialog
// (compact: padded and scrolling); for the whole practice in a card, where a tap opens the record an
// entry names. A page is at most 50 entries, so its tiles are plain widgets.

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include "app/data/services/audit/audit_entry.h"
#include "app/data/services/audit/audit_service.h"
#include "app/ui/office/screens/shared/history/history_texts.h"
#include "platform/async/life_guard.h"

class QVBoxLayout;

class HistorySection final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<std::vector<AuditEntry>>(int offset, AuditService::Filter filter)> fetchPage;
        // Therapists' names and invoices' numbers; a failure leaves those records unnamed.
        std::function<QCoro::Task<history_texts::RecordNames>()> recordNames;
        // Practice-wide only: opens the record an entry names, through the router of `context`.
        std::function<void(const QWidget* context, const AuditEntry& entry)> openRecord;
    };
    struct Options {
        std::optional<QString> tableName;
        std::optional<qint64> recordId;
        bool compact = false;
    };

    HistorySection(Dependencies dependencies, Options options, QWidget* parent = nullptr);
    ~HistorySection() override;

    // Loads page `page` (0-based); the shown page stays on failure.
    void load(int page);

    int page() const { return page_; }
    bool isLoading() const { return loading_; }
    std::optional<QString> error() const { return error_; }
    // The headlines of the entries shown now, in order.
    QStringList headlines() const;
    bool hasNextPage() const { return entries_.size() == size_t(AuditService::kPageSize); }

protected:
    // The practice's history is read again from its first page each time its tab shows it again, as if
    // made anew: changes made meanwhile elsewhere in the program stand in it.
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> fetch(HistorySection* self, LifeGuard::Token alive, int page);
    static QCoro::Task<void> fetchNames(HistorySection* self, LifeGuard::Token alive);
    void render();
    QWidget* tileFor(const AuditEntry& entry);

    Dependencies d_;
    Options options_;
    int page_ = 0;
    bool loading_ = true;
    std::optional<QString> error_;
    std::vector<AuditEntry> entries_;
    history_texts::RecordNames names_;
    QVBoxLayout* body_ = nullptr;
    QWidget* shown_ = nullptr;
    bool shownBefore_ = false;
    LifeGuard life_;
};

// "Historie" of one record: the history of `tableName` / `recordId` in a dialog 560 high.
QCoro::Task<void> showRecordHistoryDialog(QWidget* context, HistorySection::Dependencies dependencies,
                                          qint64 recordId, QString tableName);
