/*
 * Runs statements by their classified kind and keeps live queries up to date. A write comes back
 * as a one-row result holding a number, and a number above 0 sends the table's name to the change
 * listener. LiveQueryRefresh receives such names, posts one call to the Qt event loop and runs its
 * query there. Flags carry its state between those turns, and stop() ends it for good.
 */
#include "app/data/database/skarn/query_adapter.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/data/database/skarn/sql_parse_exception.h"
#include "platform/errors/errors.h"

namespace {

const QString kChangedRowsKey = QStringLiteral("changed_rows_key");

} // namespace

void throwMoreThanOneRow(const QString& sql)
{
    throw StateError(QStringLiteral("Query returned more than one row for '") + sql + u'\'');
}

QueryAdapter::QueryAdapter(std::shared_ptr<SqliteConnection> database, std::shared_ptr<ChangeListener> changeListener)
    : core_(std::make_shared<Core>())
{
    core_->database = std::move(database);
    core_->changeListener = std::move(changeListener);
}

QCoro::Task<void> QueryAdapter::queryNoReturn(QString sql, SqlArgs args)
{
    core_->preformQuery(sql, args);
    co_return;
}

void QueryAdapter::queryNoReturnSync(const QString& sql, const SqlArgs& args)
{
    core_->preformQuery(sql, args);
}

StatementClassifier::Result QueryAdapter::Core::classify(const QString& sql)
{
    if (!classifier)
        classifier = std::make_unique<StatementClassifier>();
    return classifier->classify(sql, *database);
}

// The kind decides which connection call runs. Only the write branches set the table, so for a
// SELECT it stays empty and notifyIfChanged does nothing. The two throwing branches leave before
// anything is run or announced.
std::vector<SqlRow> QueryAdapter::Core::preformQuery(const QString& sql, const SqlArgs& args)
{
    const StatementClassifier::Result statement = classify(sql);
    std::vector<SqlRow> result;
    QString table;
    switch (statement.kind) {
    case StatementKind::Select:
        result = database->select(sql, args);
        break;
    case StatementKind::Insert:
        result = mapResult(database->insert(sql, args));
        table = statement.table;
        break;
    case StatementKind::Update:
    case StatementKind::Delete:
        result = mapResult(database->update(sql, args));
        table = statement.table;
        break;
    case StatementKind::Invalid:
        throw SqlParseException(sql);
    case StatementKind::Other:
        throw StateError(QStringLiteral("Unknown statement type: ") + statement.rootText);
    }
    notifyIfChanged(table, result);
    return result;
}

// queryList and queryColumnListSync must call this first: they then go straight to the connection,
// past preformQuery, so a write let through would change rows without announcing its table.
void QueryAdapter::Core::requireSelect(const QString& sql)
{
    // A write is refused by its text alone, before SQLite looks at the tables it names.
    if (StatementClassifier::tokenize(sql).kind != StatementKind::Select || classify(sql).kind != StatementKind::Select)
        throw StateError(QStringLiteral("Unsupported query \"") + sql +
                         QStringLiteral("\" for List return type. It should be SELECT, since DELETE, UPDATE, "
                                        "INSERT returns `int` type."));
}

// An UPDATE that changed 3 rows arrives as one row holding 3 and announces its table; one that
// matched no row holds 0 and stays silent.
void QueryAdapter::Core::notifyIfChanged(const QString& table, const std::vector<SqlRow>& result)
{
    if (table.isEmpty() || result.empty())
        return;
    const SqlValue& changed = result.front().value(kChangedRowsKey);
    if (const auto* count = std::get_if<qint64>(&changed); count && *count > 0)
        changeListener->add(table);
}

std::vector<SqlRow> QueryAdapter::Core::mapResult(qint64 value)
{
    // Made once and shared by the result rows of all writes, since the single column name is the
    // same each time.
    static const auto columns = std::make_shared<const SqlColumns>(std::vector<QString>{kChangedRowsKey});
    std::vector<SqlRow> rows;
    rows.emplace_back(columns, std::vector<SqlValue>{value});
    return rows;
}

// --- Live queries ---

LiveQueryRefresh::LiveQueryRefresh(std::shared_ptr<ChangeListener> changes, QString table, std::function<void()> refresh)
    : changes_(std::move(changes)), table_(std::move(table)), refresh_(std::move(refresh))
{
}

void LiveQueryRefresh::start()
{
    // Marks the coming run as the connection's first, which lets runIfDue go ahead even while the
    // table is being loaded.
    first_ = true;
    due_ = true;
    schedule();
}

void LiveQueryRefresh::tableChanged(const QString& changed)
{
    if (stopped_ || !StringExt::equals(changed, table_))
        return;
    // The change is already handed back to the listener here, so no run is posted; the end of the
    // load announces the table again.
    if (heldBackByLoad())
        return;
    due_ = true;
    schedule();
}

void LiveQueryRefresh::stop()
{
    // A call already posted cannot be recalled; it still arrives, finds this flag and returns.
    stopped_ = true;
    due_ = false;
}

void LiveQueryRefresh::schedule()
{
    // At most one call is posted at a time: three changes before the event loop turns lead to one
    // run.
    if (scheduled_ || stopped_)
        return;
    QObject* const context = QCoreApplication::instance();
    Q_ASSERT_X(context, "LiveQueryRefresh", "live queries run on the Qt event loop: create the application object first");
    scheduled_ = true;
    // The posted call holds only a weak pointer, so a waiting refresh does not outlive its
    // connection.
    QMetaObject::invokeMethod(
        context,
        [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->runIfDue();
        },
        Qt::QueuedConnection);
}

void LiveQueryRefresh::runIfDue()
{
    // Cleared before the query runs, so that a change reported during or after it can post a new
    // call.
    scheduled_ = false;
    if (stopped_ || !due_)
        return;
    // A change that was announced just before its table's load began waits for the end of that load; the
    // first run of a new connection never waits.
    if (!std::exchange(first_, false) && heldBackByLoad()) {
        due_ = false;
        return;
    }
    due_ = false;
    // The query's listeners may drop the last other reference to this object; this one keeps it
    // and the running refresh_ alive until the call returns.
    const auto keepAlive = shared_from_this();
    refresh_();
}

bool LiveQueryRefresh::heldBackByLoad()
{
    if (!changes_->isLoading(table_))
        return false;
    // During a load, add() only marks the table as changed and emits nothing, so this does not
    // come back at once as a new change.
    changes_->add(table_);
    return true;
}
