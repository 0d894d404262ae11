/*
 * Counts nested blocks and keeps two listener lists, one for blocking and one for the dismiss
 * revision. The counters are plain ints without a lock, so calls belong on one thread.
 */
#include "app/ui/shared/main/one_time_hint_gate.h"

#include "platform/reactive/change_notifier.h"

namespace {

int blocks = 0;
int revision = 0;

ListenerList<>& listeners()
{
    static ListenerList<> list;
    return list;
}

ListenerList<>& revisionListeners()
{
    static ListenerList<> list;
    return list;
}

} // namespace

void OneTimeHintGate::block()
{
    ++blocks;
    listeners().notify();
}

void OneTimeHintGate::release()
{
    // An extra release is ignored: at -1 the next block() would only reach 0 and block nothing.
    if (blocks == 0)
        return;
    // With two blocks held, the first release goes from 2 to 1 and tells nobody. The second
    // reaches 0 before notifying, so listeners already find the gate open.
    if (--blocks == 0) {
        listeners().notify();
        raiseDismissRevision();
    }
}

int OneTimeHintGate::count()
{
    return blocks;
}

Subscription OneTimeHintGate::addListener(std::function<void()> listener)
{
    return listeners().add(std::move(listener));
}

int OneTimeHintGate::dismissRevision()
{
    return revision;
}

void OneTimeHintGate::raiseDismissRevision()
{
    ++revision;
    revisionListeners().notify();
}

Subscription OneTimeHintGate::addRevisionListener(std::function<void()> listener)
{
    return revisionListeners().add(std::move(listener));
}
