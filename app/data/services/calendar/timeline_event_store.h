#pragma once

// The in-memory store every timeline view draws from: events filed per calendar day, each day's list in
// start order, an optional filter, and one notifier per day that a view asked for, so that a change
// rebuilds only the days it touched. The store's own listeners hear every change once, after the days.
//
// Decided: a template over ChangeNotifier rather than a QObject (moc takes no templates); the day notifiers
// are plain ChangeNotifiers made on first request. Days keep the order in which they were first filed
// (replaceAll and setFilter notify in that order), and a day's list is sorted stably once per call, which
// gives the same order as sorting after every single append: equal starts keep their insertion order.

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QList>
#include <QSet>

#include "app/data/services/calendar/timeline_event.h"
#include "platform/reactive/change_notifier.h"

// The notifier of one day; it carries no state of its own.
class DayChangeNotifier final : public ChangeNotifier {
public:
    void notify() { notifyListeners(); }
    void dispose() { dropListeners(); }
};

template<class P>
class TimelineEventStore : public ChangeNotifier {
public:
    using Event = TimelineEvent<P>;
    using Filter = std::function<bool(const Event&)>;

    TimelineEventStore() = default;

    // Files each event under the day of its `date`. An empty list changes nothing and notifies no one.
    void addAll(const QList<Event>& events)
    {
        if (events.isEmpty())
            return;
        std::vector<int> touched;
        QSet<int> seen;
        for (const Event& event : events) {
            const int key = dayKey(event.date);
            fileUnder(key, event);
            if (!seen.contains(key)) {
                seen.insert(key);
                touched.push_back(key);
            }
        }
        for (const int key : touched)
            sortDay(byDay_[key]);
        events_.append(events);
        notifyDays(touched);
    }

    // Removes the first stored event equal to `event` from the day of its `date`; nothing, and no
    // notification, when that day holds none.
    void remove(const Event& event)
    {
        const int key = dayKey(event.date);
        const auto day = byDay_.find(key);
        if (day == byDay_.end())
            return;
        const qsizetype index = day->indexOf(event);
        if (index < 0)
            return;
        day->removeAt(index);
        if (day->isEmpty()) {
            byDay_.erase(day);
            std::erase(dayOrder_, key);
        }
        events_.removeOne(event);
        notifyDays({key});
    }

    // The whole content; every day that held or now holds events is notified.
    void replaceAll(const QList<Event>& events)
    {
        std::vector<int> keys = dayOrder_;
        byDay_.clear();
        dayOrder_.clear();
        for (const Event& event : events)
            fileUnder(dayKey(event.date), event);
        for (auto day = byDay_.begin(); day != byDay_.end(); ++day)
            sortDay(*day);
        events_ = events;
        const QSet<int> old(keys.begin(), keys.end());
        for (const int key : dayOrder_) {
            if (!old.contains(key))
                keys.push_back(key);
        }
        notifyDays(keys);
    }

    // Sets or clears (empty function) the filter of eventsOnDay; notifies every day with events, even when
    // nothing changed.
    void setFilter(Filter filter)
    {
        filter_ = std::move(filter);
        notifyDays(dayOrder_);
    }

    // The day's events in start order; with `applyFilter` only those that pass the filter.
    QList<Event> eventsOnDay(const DateTime& day, bool applyFilter = true) const
    {
        const auto found = byDay_.constFind(dayKey(day));
        if (found == byDay_.cend())
            return {};
        if (!applyFilter || !filter_)
            return *found;
        QList<Event> passing;
        for (const Event& event : *found) {
            if (filter_(event))
                passing.append(event);
        }
        return passing;
    }

    // The day's notifier, made on the first request and kept until the store is disposed.
    ChangeNotifier& listenableForDay(const DateTime& day)
    {
        std::unique_ptr<DayChangeNotifier>& notifier = dayNotifiers_[dayKey(day)];
        if (!notifier)
            notifier = std::make_unique<DayChangeNotifier>();
        return *notifier;
    }

    // Every event, in insertion order.
    const QList<Event>& events() const { return events_; }
    // How many days have a notifier (only views asking for one make them).
    std::size_t dayNotifierCount() const { return dayNotifiers_.size(); }

    // Drops the day notifiers with their listeners, then the store's own listeners.
    void dispose()
    {
        for (auto& [key, notifier] : dayNotifiers_)
            notifier->dispose();
        dayNotifiers_.clear();
        dropListeners();
    }

private:
    void fileUnder(int key, const Event& event)
    {
        auto day = byDay_.find(key);
        if (day == byDay_.end()) {
            day = byDay_.insert(key, {});
            dayOrder_.push_back(key);
        }
        day->append(event);
    }

    static void sortDay(QList<Event>& day)
    {
        std::stable_sort(day.begin(), day.end(), [](const Event& a, const Event& b) { return a.start.isBefore(b.start); });
    }

    // The notifiers of `keys` that exist, in order, then the store's listeners once.
    void notifyDays(const std::vector<int>& keys)
    {
        for (const int key : keys) {
            if (const auto found = dayNotifiers_.find(key); found != dayNotifiers_.end())
                found->second->notify();
        }
        notifyListeners();
    }

    QHash<int, QList<Event>> byDay_;
    std::vector<int> dayOrder_; // the keys of byDay_, in the order they were first filed
    std::unordered_map<int, std::unique_ptr<DayChangeNotifier>> dayNotifiers_;
    QList<Event> events_;
    Filter filter_;
};
