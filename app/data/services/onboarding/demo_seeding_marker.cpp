/*
 * Stores an unfinished demo run as one preference string per practice, where the key's presence
 * means pending and its text holds the patient decision.
 */
#include "app/data/services/onboarding/demo_seeding_marker.h"

#include <utility>

#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

namespace {

QString keyOf(qint64 officeId)
{
    return u"demo_seeding_running_"_s + QString::number(officeId);
}

} // namespace

DemoSeedingMarker::DemoSeedingMarker(std::shared_ptr<Preferences> preferences) : preferences_(std::move(preferences)) {}

std::optional<DemoSeedingMarker::Run> DemoSeedingMarker::pending(qint64 officeId) const
{
    const std::optional<QString> value = preferences_->getString(keyOf(officeId));
    if (!value)
        return std::nullopt;
    // A stored text other than with_patients reads as a run without patients, so this spelling
    // must match the one in begin.
    return Run{.withPatients = *value == u"with_patients"_s};
}

void DemoSeedingMarker::begin(qint64 officeId, Run run)
{
    preferences_->setString(keyOf(officeId), run.withPatients ? u"with_patients"_s : u"without_patients"_s);
}

void DemoSeedingMarker::finish(qint64 officeId)
{
    preferences_->remove(keyOf(officeId));
}
