/*
 * Translates the state of QNetworkInformation into a list of exactly one result, used for the
 * direct query and for the changes pushed to the stream. The constructor settles once whether a
 * back-end exists; without one, information_ stays null, no signal is connected and no change is
 * ever added.
 */
#include "platform/connectivity/network_information_probe.h"

#include <QNetworkInformation>

using namespace Qt::StringLiterals;

NetworkInformationProbe::NetworkInformationProbe(QObject* parent) : QObject(parent)
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information_ = QNetworkInformation::instance();
    if (!information_)
        return;
    // Reads the whole state anew for either signal, so a change of both reachability and medium
    // can add two events, even equal ones. The state at construction is not added.
    const auto changed = [this] { changes_.add(current()); };
    connect(information_, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(information_, &QNetworkInformation::transportMediumChanged, this, changed);
}

NetworkInformationProbe::~NetworkInformationProbe() = default;

QCoro::Task<std::vector<ConnectivityResult>> NetworkInformationProbe::checkConnectivity()
{
    co_return current();
}

Stream<std::vector<ConnectivityResult>> NetworkInformationProbe::onConnectivityChanged()
{
    return changes_.stream();
}

std::vector<ConnectivityResult> NetworkInformationProbe::current() const
{
    if (!information_)
        return {ConnectivityResult::other};
    // Reachability is decided before the medium: Disconnected gives none whatever medium is
    // reported. The other known states go on to the medium, e.g. Local over WiFi gives wifi.
    switch (information_->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {ConnectivityResult::none};
    case QNetworkInformation::Reachability::Unknown:
        return {ConnectivityResult::other};
    default:
        break;
    }
    switch (information_->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectivityResult::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectivityResult::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectivityResult::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectivityResult::bluetooth};
    default:
        return {ConnectivityResult::other};
    }
}
