#pragma once

// The demo practice's completion marker, per practice on this device. It is written before the demo's first
// row and removed after its last one succeeded, so a marker found at a start means a run was interrupted
// (the program was ended, or a write failed): the set-up does not count as done, and the seeder finishes
// the run. It also keeps the run's one decision, taken when it began: whether the demo writes patients.

#include <memory>
#include <optional>

#include <QtGlobal>

class Preferences;

class DemoSeedingMarker {
public:
    struct Run {
        bool withPatients = false;
    };

    explicit DemoSeedingMarker(std::shared_ptr<Preferences> preferences);

    // The unfinished run of the practice; none when there is none.
    std::optional<Run> pending(qint64 officeId) const;
    void begin(qint64 officeId, Run run);
    void finish(qint64 officeId);

private:
    std::shared_ptr<Preferences> preferences_;
};
