#pragma once

// Haptic feedback of touch devices. Desktop Linux has no vibration motor to drive: the system one does
// nothing, and the widgets that give feedback stay testable with a recording one.
class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void mediumImpact() = 0;
    virtual void selectionClick() = 0;

    static Haptics& system();
};
