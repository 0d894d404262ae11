#pragma once

// The week views' sizing and column rules: the vertical scale from the available height, the time gutter,
// the therapist columns of a day, the nine-week view's block titles and the vertical step of its blocks.
// UI-free, so the rules are tested without a display.

#include <limits>
#include <optional>

#include <QList>
#include <QString>

#include "platform/values/date_time.h"

namespace week_view {

inline constexpr double headerHeight = 104;
// The day view's header: the day head over three divider lines.
inline constexpr double dayHeaderHeight = 107;
inline constexpr double minHeightPerMinute = 1.5;
inline constexpr double narrowWidth = 700;
inline constexpr double blockWidth = 518; // nine-week view: 510 content + 4 margin on each side

// Pixels per minute for `availableHeight` (infinite = unbounded): the room under the header spread over the
// visible minutes, never below 1.5.
double heightPerMinute(double availableHeight, int firstHour, int lastHour);
// The day view's scale: the room under its header over the opening hours, never below 1.5.
double dayHeightPerMinute(double availableHeight, int openingHour, int closingHour);
double timeColumnWidth(bool compact, double screenWidth);
// The tiles' outer inset: 1 px, none on screens narrower than 700 px.
double edgeInset(double screenWidth);

// The selected therapists, else the therapists of the day's events; both ascending and distinct.
QList<qint64> columnIdsFor(const QList<qint64>& selectedTherapistIds, const QList<qint64>& eventTherapistIds);

// "3.3. – 7.3." (Monday to Friday) or "3.3. – 9.3." with weekends.
QString blockTitle(const DateTime& monday, bool showWeekends);

// The nine-week blocks' vertical step: one block scrolled, the others follow. Holds the shared offset and
// tells which other blocks must jump, and where (clamped into their own extent).
class ScrollSync {
public:
    struct Jump {
        int block = 0;
        double offset = 0;
    };
    // `offsets` and `maxOffsets` per block; a block within 0.5 px of the shared offset stays.
    QList<Jump> scrolled(int block, const QList<double>& offsets, const QList<double>& maxOffsets);
    // Where a newly shown block starts.
    double offsetForNewBlock(double maxOffset) const;
    double sharedOffset() const { return shared_; }
    bool syncing() const { return syncing_; }
    // Held while the jumps are applied, so their own scroll notices do not echo back.
    void setSyncing(bool syncing) { syncing_ = syncing; }

private:
    double shared_ = 0;
    bool syncing_ = false;
};

} // namespace week_view
