#pragma once

// The backend's refusals for too many e-mails: whether an error is one, how long to wait, and the German
// countdown label of a remaining wait ("noch 45 Sekunden", "noch 2 Minuten").

#include <chrono>
#include <exception>
#include <optional>

#include <QString>

// True only for a backend error whose code is "over_email_send_rate_limit" or whose message names an
// e-mail rate limit ("you can only request this after …", "email rate limit"), compared without case.
bool isAuthEmailRateLimit(const std::exception_ptr& error);
// The wait the refusal asks for ("… after 45 seconds", "2 minutes", "1 hour"); 30 seconds when it names
// none. None when the error is no e-mail rate limit.
std::optional<std::chrono::seconds> authEmailCooldown(const std::exception_ptr& error);
// "noch 1 Sekunde" up to one second (and for nothing left), "noch N Sekunden" below a minute, from then on
// whole minutes rounded up: "noch 1 Minute", "noch N Minuten".
QString remainingCooldownLabel(std::chrono::microseconds remaining);
