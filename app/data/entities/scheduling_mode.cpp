/*
 * Turns a scheduling mode into its stored text and back, so that whatever dbValue writes reads
 * back as the same mode.
 */
#include "app/data/entities/scheduling_mode.h"

QString dbValue(SchedulingMode mode)
{
    return mode == SchedulingMode::roster ? QStringLiteral("roster") : QStringLiteral("fixed");
}

SchedulingMode schedulingModeFromStored(const std::optional<QString>& stored)
{
    if (stored && stored->trimmed().toLower() == u"roster")
        return SchedulingMode::roster;
    return SchedulingMode::fixed;
}
