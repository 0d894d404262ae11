#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include "platform/reactive/change_notifier.h"
#include "platform/values/date_time.h"

// Whether a data import runs on the server for the practice (its `import_running_since` is less than ten
// minutes old). Listeners hear when an import starts or ends; the sync pauses meanwhile.
class ImportModeService : public ChangeNotifier {
public:
    // When the running import started (UTC); nothing while none runs.
    virtual std::optional<DateTime> importRunningSince() const = 0;
    bool isImportRunning() const { return importRunningSince().has_value(); }

    // Stops an earlier watch, checks at once and then every 20 seconds.
    virtual void start(qint64 officeId) = 0;
    // As start(), but hands back the first check's result before the 20-second poll begins.
    virtual QCoro::Task<bool> watch(qint64 officeId) = 0;
    // Reads the practice's import state; on an error the last known state.
    virtual QCoro::Task<bool> check(qint64 officeId) = 0;
};
