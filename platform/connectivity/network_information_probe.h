#pragma once

// ConnectivityProbe over QNetworkInformation (the system's network-manager back-end, loaded once).
//
// Decided: the results describe the link, not the internet: "local network only" still counts as a
// connection, as it does for the link-based reachability the sync layer was designed against; only
// "disconnected" is none. Without a usable back-end the system cannot tell, and the probe reports one
// result "other" (reachable): assuming "offline" forever would be worse than one failed request.

#include <QObject>

#include "platform/connectivity/connectivity_probe.h"
#include "platform/reactive/stream_controller.h"

class QNetworkInformation;

class NetworkInformationProbe final : public QObject, public ConnectivityProbe {
    Q_OBJECT
public:
    explicit NetworkInformationProbe(QObject* parent = nullptr);
    ~NetworkInformationProbe() override;

    QCoro::Task<std::vector<ConnectivityResult>> checkConnectivity() override;
    Stream<std::vector<ConnectivityResult>> onConnectivityChanged() override;

private:
    std::vector<ConnectivityResult> current() const;

    QNetworkInformation* information_ = nullptr;
    StreamController<std::vector<ConnectivityResult>> changes_;
};
