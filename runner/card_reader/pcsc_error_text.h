#pragma once

#include <optional>

#include <QString>

// The German description of a PC/SC result code, as the system's own text for a failed call; nothing for
// codes without one (the caller then uses its general text).
std::optional<QString> pcscErrorText(long code);
