#pragma once

#include <optional>

#include "platform/values/row.h"

// What a device's heartbeat does with the sign-out times of its own backend row before it writes it.
enum class HeartbeatSignOutDecision { signOut, clearSignOutFields, keepSignOutFields };

// Given the device's current "office_device" row (none when the device is not registered yet): a new
// device, or one with "sign_out_at" set, clears both sign-out times; a pending "sign_out_requested_at"
// signs out; otherwise the times stay. Only whether the values are non-null counts.
HeartbeatSignOutDecision heartbeatSignOutDecision(const std::optional<Row>& row);
