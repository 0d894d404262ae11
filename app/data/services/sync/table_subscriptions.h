#pragma once

#include <QCoro/QCoroTask>

// The realtime channels of the synchronised tables as the sync orchestrator drives them: opened in one
// fixed order, restarted by force after the application was in the background, closed together while a
// data import runs on the server. The practice row's own channel is not among them.
class TableSubscriptions {
public:
    virtual ~TableSubscriptions() = default;

    // Opens each table's channel; leaves a live one alone unless forced.
    virtual void startAll(bool force) = 0;
    // Closes every table channel and drops what was buffered.
    virtual QCoro::Task<void> pauseAll() = 0;
};
