#pragma once

// Suggestions for address forms from the backend's address lookup: localities for a typed postal code and
// streets for a typed street within the chosen locality. One instance serves the device and every open
// form shares its three inputs, so a second open form sees the suggestions the first one's typing caused.
// Nothing reaches the user: a failed or unusable lookup is logged and gives an empty list.
//
// Decided: each read of localityResults or streetResults builds a new pipeline over the shared inputs
// (a screen reads each once and cancels it when it closes). A newer input cancels the lookup still
// running for an older one, so a slow answer is never shown after a newer one.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "app/data/services/patients/address_suggestion.h"
#include "platform/reactive/subjects.h"
#include "platform/time/scheduler.h"

class BackendClient;

class AddressService {
public:
    static constexpr std::chrono::milliseconds kStreetQuietTime{300};
    static constexpr int kStreetPageSize = 50;

    explicit AddressService(std::shared_ptr<BackendClient> client, Scheduler& scheduler = Scheduler::system());
    ~AddressService();
    AddressService(const AddressService&) = delete;
    AddressService& operator=(const AddressService&) = delete;

    // The inputs: forms push the text of their postal-code and street fields on every change. Each hands
    // its latest value to a new listener; neither has one before the first push.
    BehaviorSubject<QString>& postalCodeQuery() { return postalCodeQuery_; }
    BehaviorSubject<QString>& streetQuery() { return streetQuery_; }
    // The chosen locality (empty: none), set when a suggestion is chosen or a form loads an address. Each
    // call is a new choice, even with the same values.
    void setSelectedLocalityObject(std::optional<Locality> locality);

    // Localities for each new postal code (trimmed; looked up only when it is exactly five digits).
    Stream<std::vector<Locality>> localityResults() const;
    // Streets for the street text once typing paused for 0.3 s, within the selected locality; empty
    // without a locality or text.
    Stream<std::vector<Street>> streetResults() const;

private:
    std::shared_ptr<BackendClient> client_;
    Scheduler& scheduler_;
    BehaviorSubject<QString> postalCodeQuery_;
    BehaviorSubject<QString> streetQuery_;
    // Held by pointer so that a new choice with equal values is still a new choice.
    BehaviorSubject<std::shared_ptr<const Locality>> selectedLocality_{std::shared_ptr<const Locality>()};
};
