#pragma once

#include <QCoro/QCoroTask>

#include "app/data/database/daos/base_dao.h"
#include "app/data/entities/waitlist_entry.h"

class BaseUniversalService;

// Soft delete on the backend, then the local row removed (a failure there is left to synchronisation).
// True when the backend took the delete.
QCoro::Task<bool> removeWaitlistEntry(BaseUniversalService& entities, BaseDao<WaitlistEntry>& dao, qint64 id);
