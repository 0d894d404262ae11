#pragma once

#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/sync/connectivity_service_impl.h"
#include "platform/errors/errors.h"
#include "platform/reactive/stream_controller.h"

namespace sync_test {

// Reachability on demand: checks answer `current` (or fail while `failing`); change events go out when
// sent, through change() together with a new `current` or through `changes` alone.
class FakeConnectivityProbe final : public ConnectivityProbe {
public:
    std::vector<ConnectivityResult> current{ConnectivityResult::wifi};
    bool failing = false;

    QCoro::Task<std::vector<ConnectivityResult>> checkConnectivity() override
    {
        if (failing)
            throw StateError(QStringLiteral("kein Netzwerkdienst"));
        co_return std::vector<ConnectivityResult>(current); // a copy: QCoro would move from the member
    }
    Stream<std::vector<ConnectivityResult>> onConnectivityChanged() override { return changes.stream(); }

    void change(std::vector<ConnectivityResult> results)
    {
        current = results;
        changes.add(std::move(results));
    }

    StreamController<std::vector<ConnectivityResult>> changes;
};

} // namespace sync_test
