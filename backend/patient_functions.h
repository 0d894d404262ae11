#pragma once

// The patient database functions of the embedded backend.

#include "backend/function_registry.h"

// merge_patients(p_source, p_target): in the caller's practice, moves every row that refers to the source
// patient to the target, fills the target's empty columns with the source's values as stored (encrypted
// ones unread; "email_hash" goes with "email"), and marks the source deleted. Both must be different,
// existing, not deleted patients of one practice the caller may see; otherwise a BackendError and nothing
// changes. Answers the target row as merged.
Row mergePatients(FunctionContext& context, const Row& params);

// geocode_zip(p_zip): needs an outside geocoding service, which this backend does not have; always fails.
Row geocodeZip(FunctionContext& context, const Row& params);
