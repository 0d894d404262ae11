#pragma once

#include <functional>

// The stretch in which the router builds pages, the counterpart of a frame being built: work that must
// not run while a page is half built (notifying listeners that re-render) is deferred to its end. Screens
// may so register with shared state during their own construction.
class BuildPhase {
public:
    // Marks a build for its lifetime; the outermost scope runs the deferred work when it ends.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static bool isBuilding();
    // Runs `work` at the end of the current build, or at once when none runs.
    static void runAfterBuild(std::function<void()> work);
};
