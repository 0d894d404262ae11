#pragma once

#include <functional>

#include "platform/reactive/subscription.h"

// Keeps one-time hints from showing while something covers the screen (the what's-new dialog, a running
// synchronisation before it). Blocks nest: every block() is ended by one release(). Hints listen: on a
// block they hide the hint shown at that moment; when the last block ends the dismiss revision rises and
// the waiting hints try again.
class OneTimeHintGate {
public:
    static void block();
    // Nothing when no block is held; the release that ends the last block raises the dismiss revision.
    static void release();
    static bool isBlocked() { return count() > 0; }
    static int count();

    // One block for as long as it lives (a page of a flow that hints must not cover).
    class Hold {
    public:
        Hold() { block(); }
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

    // Called after every block() and after the release() that ends the last block.
    [[nodiscard]] static Subscription addListener(std::function<void()> listener);

    // Rises whenever the shown bubble goes away or the gate opens; every mounted hint listens to it.
    static int dismissRevision();
    static void raiseDismissRevision();
    [[nodiscard]] static Subscription addRevisionListener(std::function<void()> listener);
};
