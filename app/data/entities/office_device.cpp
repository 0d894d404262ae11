/*
 * Reads a signed-in device from its row, column by column without a column table, and derives its
 * display label and staleness.
 */
#include "app/data/entities/office_device.h"

#include <chrono>

#include "app/data/entities/row_rules.h"

OfficeDevice OfficeDevice::fromJson(const Row& row, const Clock& clock)
{
    OfficeDevice d;
    d.id = rd::textForm(row, "id");
    d.officeId = rd::strictNumericInt(row, "office_id");
    d.userUuid = rd::textForm(row, "user_uuid");
    d.deviceKey = rd::textForm(row, "device_key");
    d.deviceName = rd::optionalText(row, "device_name").orDefault(QString());
    d.platform = rd::optionalText(row, "platform").orDefault(QString());
    d.appVersion = rd::optionalText(row, "app_version").orDefault(QString());
    // A device without a readable time counts as just seen, so isStale doesn't report it right
    // after reading.
    d.lastSeenAt = rd::lenientTimestamp(row, "last_seen_at").orDefaultAlsoWhenUnparsable(DateTime::now(clock));
    d.signOutRequestedAt = rd::lenientTimestamp(row, "sign_out_requested_at").get();
    d.signOutAt = rd::lenientTimestamp(row, "sign_out_at").get();
    return d;
}

QString OfficeDevice::label() const
{
    const QString name = deviceName.trimmed();
    if (name.isEmpty())
        return platform;
    // Compared without regard to case: "My-LINUX" on "Linux" stays as it is, while "Desk" becomes
    // "Desk · Linux".
    if (platform.isEmpty() || name.toLower().contains(platform.toLower()))
        return name;
    return name + QStringLiteral(" · ") + platform;
}

bool OfficeDevice::isStale(const Clock& clock) const
{
    using namespace std::chrono_literals;
    // Strictly more than: exactly 30 days is not yet stale.
    return DateTime::now(clock).difference(lastSeenAt) > std::chrono::microseconds(24h * 30);
}
