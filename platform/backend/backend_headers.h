#pragma once

#include "platform/backend/table_request.h"

// `base` with every header of `top`, which wins over a name of `base` that differs only in case.
BackendHeaders overlaidHeaders(BackendHeaders base, const BackendHeaders& top);
