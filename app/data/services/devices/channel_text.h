#pragma once

#include <QString>

#include "platform/channels/encodable_value.h"

// The text form the device clients read channel values in, as the other side's toString gives it: "null",
// "true", "17", "1.0", "0.25", strings unchanged, lists "[1, 2]" and maps "{a: 1}".
QString channelText(const EncodableValue& value);
