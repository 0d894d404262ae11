#pragma once

// The tone of a tab's or avatar's count badge: red for errors and warnings, green for success.
enum class MainNavBadgeTone { error, success, warning };
