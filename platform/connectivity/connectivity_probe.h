#pragma once

// The operating system's network reachability, as a list of results with "none" for no connection (several
// results when several links are up). The application reads it only through ConnectivityService.

#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/reactive/stream.h"

enum class ConnectivityResult { none, wifi, ethernet, mobile, bluetooth, vpn, other };

// "[wifi, none]".
QString connectivityResultsText(const std::vector<ConnectivityResult>& results);

class ConnectivityProbe {
public:
    virtual ~ConnectivityProbe() = default;

    // Asks the system once; fails when it cannot tell.
    virtual QCoro::Task<std::vector<ConnectivityResult>> checkConnectivity() = 0;
    // Every change the system reports.
    virtual Stream<std::vector<ConnectivityResult>> onConnectivityChanged() = 0;
};
