/*
 * Gives each channel status its fixed text, which `liveSelect` puts into its errors; a value
 * outside the enum yields a null string.
 */
#include "platform/backend/realtime_channel.h"

QString channelStatusName(ChannelStatus status)
{
    switch (status) {
    case ChannelStatus::Subscribed:
        return QStringLiteral("SUBSCRIBED");
    case ChannelStatus::Closed:
        return QStringLiteral("CLOSED");
    case ChannelStatus::ChannelError:
        return QStringLiteral("CHANNEL_ERROR");
    case ChannelStatus::TimedOut:
        return QStringLiteral("TIMED_OUT");
    }
    return {};
}
