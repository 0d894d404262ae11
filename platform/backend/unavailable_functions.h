#pragma once

// The server functions the embedded backend cannot run, because each needs a service outside this machine
// or a tool the backend does not have. Part of the backend contract, so the application can tell such a
// function's "not available" answer (and know a function is absent) without naming a backend.

#include <optional>
#include <span>

#include <QString>

struct UnavailableFunction {
    const char* name;
    // The outside service it needs, as the user reads it ("KI-Dienst").
    const char* service;
};

std::span<const UnavailableFunction> unavailableFunctions();

// What a function answers that needs an outside service this backend does not have.
QString notAvailableLocallyMessage(const QString& name, const QString& service);

// The "not available" message of a server function the embedded backend cannot run; none for any other name.
std::optional<QString> unavailableFunctionMessage(const QString& name);
