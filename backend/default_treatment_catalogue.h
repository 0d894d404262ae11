#pragma once

// The default treatments a backend starts with (table `default_treatment`), shipped with the backend as an
// example catalogue that practices adapt in their own service catalogue.

#include <vector>

#include "platform/values/row.h"

class TableStore;

// The catalogue's rows (name, short_name, duration, duration_private, price_cents, without_therapist), in
// file order. StateError when the shipped file cannot be read.
std::vector<Row> defaultTreatmentCatalogue();

// Fills `default_treatment` from the catalogue when the table holds no row at all (a first start); a
// table the backend's operator already filled or emptied by soft deletes is left alone. The caller owns
// the transaction.
void fillDefaultTreatmentsOnFirstStart(TableStore& tables, qint64 nowMicros);
