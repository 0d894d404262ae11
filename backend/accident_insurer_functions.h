#pragma once

// The catalogue of statutory accident insurers the backend ships (backend/data/accident_insurers.json) and
// the database function that tops a practice's own list up from it.

#include <vector>

#include "platform/values/row.h"

class FunctionContext;

// The catalogue's entries (name, street, house_number, zip, city; ik where the file has one), in file
// order. StateError when the shipped file cannot be read.
const std::vector<Row>& accidentInsurerCatalogue();

// `seed_accident_insurers` (`p_office_id`): adds, as the caller, every catalogue entry whose name (trimmed,
// any case) the practice has no live insurer of, in one insert; answers the number added. The caller's row
// policy applies, so a practice the caller does not belong to is refused.
Row seedAccidentInsurers(FunctionContext& context, const Row& params);
