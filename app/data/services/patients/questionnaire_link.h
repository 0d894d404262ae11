#pragma once

#include <optional>

#include <QString>

#include "platform/async/outcome.h"
#include "platform/backend/backend_client.h"

// The patient's questionnaire link in an answer of "create_form_token"; none for a failed call or an answer
// that carries no link.
std::optional<QString> questionnaireLinkFrom(const Outcome<FunctionResponse>& answer);
