#pragma once

// The status of a bank booking that a device assigns to an invoice by hand. The device writes only the
// link (matched_invoice_id); left "unmatched", the booking would still count as a receipt without an
// invoice everywhere. So when a write links a booking whose status is "unmatched" or none to an invoice of
// its practice, the backend files it: "matched" once the invoice's counted bookings (this one included,
// "other_output" left out) reach its total within half a cent, else "amount_mismatch". The invoice itself
// is not touched; taking a link back stays the device's write. PostgreSQL keeps the same rule in a trigger
// (pg_schema).

#include <optional>

#include <QString>

#include "platform/values/row.h"

class SqliteDatabase;

// The status `booking` (the full row as written, inside the writer's transaction) gets; none when the rule
// does not apply. `before` is the row before an update, null for an insert.
std::optional<QString> assignedBookingStatus(SqliteDatabase& database, const Row& booking, const Row* before);
