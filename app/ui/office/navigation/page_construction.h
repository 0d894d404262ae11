#pragma once

#include <functional>

// The stretch in which the router constructs pages: work that must not run while a page is half
// constructed (notifying listeners that re-render) is deferred to its end. Screens may so register with
// shared state during their own construction.
class PageConstruction {
public:
    // Marks a construction for its lifetime; the outermost scope runs the deferred work when it ends.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static bool isConstructing();
    // Runs `work` at the end of the current construction, or at once when none runs.
    static void runAfterConstruction(std::function<void()> work);
};
