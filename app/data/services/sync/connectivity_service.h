#pragma once

#include "platform/reactive/stream.h"

// Online (true) or offline (false), from the system's reachability: its change events, a check at start,
// a poll every 15 seconds and on every return of the application to the foreground.
class ConnectivityService {
public:
    virtual ~ConnectivityService() = default;

    // Starts watching; called once, by the sync orchestrator.
    virtual void init() = 0;
    // Broadcast; a late listener gets only later values.
    virtual Stream<bool> observeConnectivity() = 0;
};
