#pragma once

// Why a mail function sent nothing, in words a practice can act on: every caller shows this reason on screen
// rather than only writing it to the log.

#include <exception>
#include <optional>

#include <QString>

#include "platform/backend/backend_client.h"

// The answer of every mail function on a device that has no mail server set up.
extern const QString kNoMailServer;

// The reason the answer of mail function `function` gives for a mail that did not go out; none when it
// reports no failure. No mail server, the server's refusal as it worded it (its codes in German), the first
// failure it lists, or why it skipped the patient (no usable address, post instead of e-mail, sending
// switched off).
std::optional<QString> mailFailureReason(const QString& function, const FunctionResponse& response);

// Why an answer skipped its mail, from its "skipped" code or its skip counters; none when it skipped
// nothing, or only because there was nothing to send ("no_appointments").
std::optional<QString> mailSkipReason(const Row& data);

// A mail function's code ("no_email", "not_pending", …) as a German sentence; none for an unknown code.
std::optional<QString> mailCodeText(const QString& code);

// The first element of a mail answer's non-empty "failures" list as text; none otherwise.
std::optional<QString> firstFailure(const Row& failures);

// The reason for a call that did not get an answer (the connection, the session).
QString mailFailureReason(std::exception_ptr error);
