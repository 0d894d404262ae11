#pragma once

#include <QString>

// The German text for a scanner library status: what the user reads when a scan fails.
QString saneStatusText(int status);
