/*
 * Holds the week view's arithmetic apart from any widget: scales, widths, column order, titles and
 * scroll synchronisation. ScrollSync keeps the last shared offset and computes jumps, but its
 * caller has to apply them.
 */
#include "app/ui/office/screens/calendar/week_view_layout.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace week_view {

double heightPerMinute(double availableHeight, int firstHour, int lastHour)
{
    if (!std::isfinite(availableHeight))
        return minHeightPerMinute;
    const int hours = lastHour - firstHour;
    // Opening hours of 7 to 19 give 720 minutes; an empty or reversed range counts as 60, which
    // avoids dividing by zero or a negative number.
    const int minutes = hours < 1 ? 60 : hours * 60;
    return std::max(minHeightPerMinute, (availableHeight - headerHeight - 1) / minutes);
}

double dayHeightPerMinute(double availableHeight, int openingHour, int closingHour)
{
    if (!std::isfinite(availableHeight))
        return minHeightPerMinute;
    const int span = (closingHour - openingHour) * 60;
    return std::max(minHeightPerMinute, (availableHeight - dayHeaderHeight) / (span < 60 ? 60 : span));
}

double timeColumnWidth(bool compact, double screenWidth)
{
    return compact || screenWidth < 400 ? 40 : 73;
}

double edgeInset(double screenWidth)
{
    return screenWidth < narrowWidth ? 0.0 : 1.0;
}

QList<qint64> columnIdsFor(const QList<qint64>& selectedTherapistIds, const QList<qint64>& eventTherapistIds)
{
    QList<qint64> ids = selectedTherapistIds.isEmpty() ? eventTherapistIds : selectedTherapistIds;
    // std::unique removes only adjacent duplicates, so sorting comes first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QString blockTitle(const DateTime& monday, bool showWeekends)
{
    // Relies on the day carrying into the next month: Monday 28 April without weekends asks for
    // day 32 and reads "28.4. – 2.5.".
    const DateTime last = DateTime::local(monday.year(), monday.month(), monday.day() + (showWeekends ? 6 : 4));
    return u"%1.%2. – %3.%4."_s.arg(monday.day()).arg(monday.month()).arg(last.day()).arg(last.month());
}

QList<ScrollSync::Jump> ScrollSync::scrolled(int block, const QList<double>& offsets, const QList<double>& maxOffsets)
{
    if (syncing_ || block < 0 || block >= offsets.size())
        return {};
    shared_ = offsets[block];
    QList<Jump> jumps;
    for (int other = 0; other < offsets.size(); ++other) {
        // Differences up to half a unit count as aligned.
        if (other == block || std::abs(offsets[other] - shared_) <= 0.5)
            continue;
        const double max = other < maxOffsets.size() ? maxOffsets[other] : shared_;
        // The inner max keeps the upper bound from falling below zero, which std::clamp does not
        // allow.
        jumps.append({other, std::clamp(shared_, 0.0, std::max(0.0, max))});
    }
    return jumps;
}

double ScrollSync::offsetForNewBlock(double maxOffset) const
{
    return std::clamp(shared_, 0.0, std::max(0.0, maxOffset));
}

} // namespace week_view
