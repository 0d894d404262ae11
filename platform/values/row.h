#pragma once

#include <nlohmann/json.hpp>

// A backend or fixture row: keeps key order (toJson order) and tells the integer 17 from the number 17.0.
using Row = nlohmann::ordered_json;
