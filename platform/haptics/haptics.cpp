/*
 * Supplies one shared Haptics object whose methods do nothing.
 */
#include "platform/haptics/haptics.h"

namespace {

class NoHaptics final : public Haptics {
public:
    void mediumImpact() override {}
    void selectionClick() override {}
};

} // namespace

Haptics& Haptics::system()
{
    static NoHaptics haptics;
    return haptics;
}
