#pragma once

// The fee catalogue of non-medical practitioners: a built-in list of positions (a data file compiled into
// the program) overlaid with the practice-wide rows of the backend table "default_heilpraktiker_service",
// which can correct a built-in position or add new ones but never remove one.
//
// Decided: the built-in list carries the positions the screens and documents rely on; further positions
// of either schedule reach a practice through that backend table until the full schedules are bundled.

#include <QCoro/QCoroTask>
#include <QList>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"
#include "platform/values/row.h"

class BackendClient;

class HeilpraktikerCatalogLoader {
public:
    // Never fails: any error of the query or of reading its rows gives the built-in list alone and the log
    // line "❌ load default_heilpraktiker_service failed: " with the error. Queries on every call.
    static QCoro::Task<QList<HeilpraktikerCatalogEntry>> load(BackendClient& client);
    // The rows a query answered (a list; non-objects skipped), merged; the same fallback as load.
    static QList<HeilpraktikerCatalogEntry> fromRows(const Row& rows);
    // The built-in positions in their order, each key taking a loaded entry in its place; loaded keys not
    // built in appended in their order. Entries with an empty type or code are dropped.
    static QList<HeilpraktikerCatalogEntry> mergeWithDefaults(const QList<HeilpraktikerCatalogEntry>& loaded);
    // The built-in positions, in their order.
    static const QList<HeilpraktikerCatalogEntry>& builtIn();
};
