#pragma once

// A live list of backend rows: the rows of a table matching one equality filter, selected when the realtime
// channel has joined and kept current from its change events (merged by the primary key). Built once above
// the client interface, so that every backend implementation offers it.

#include <memory>
#include <vector>

#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/reactive/stream.h"
#include "platform/values/row.h"

// Each connection (a first listener until the last one leaves) opens its own channel and removes it again.
// Rows come in primary-key order of the first select, later inserts at the end. A failed select or a failed
// channel reaches the listeners as an error (a BackendError for the channel); the connection stays open.
Stream<std::vector<Row>> liveSelect(std::shared_ptr<BackendClient> client, QString table, QString primaryKey,
                                    ChangeFilter filter);
