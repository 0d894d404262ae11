#pragma once

// The prescription database functions of the embedded backend and the practice server.

#include "backend/function_registry.h"

// delete_prescription(p_prescription_id): in one transaction, detaches every appointment of the
// prescription (cancelled ones too) and marks the prescription deleted, so that a refused delete never
// leaves a live prescription without its appointments. The prescription must exist, not be deleted and be
// visible to the caller; otherwise a BackendError and nothing changes. Answers the deleted row.
Row deletePrescription(FunctionContext& context, const Row& params);
