/*
 * Asks the platform side over a method channel for the scanners and for a scanned image, and
 * checks the shape of each answer before using it. Both calls copy the guarded messenger pointer
 * before they suspend. A missing messenger, a missing plugin or a null answer counts as "nothing
 * there", and an answer of the wrong type throws. They differ on a platform error: listing logs it
 * and gives an empty list, scanning passes it to the caller as an exception.
 */
#include "app/data/services/devices/scanner_service.h"

#include "app/data/services/devices/channel_text.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/platform_exception.h"
#include "platform/log/dev_log.h"

namespace {

// Built outside the coroutine: g++ 12 cannot put braced initialisers of string literals in its frame.
EncodableValue scanArguments(QString deviceId)
{
    return EncodableMap{{u"deviceId", std::move(deviceId)}};
}

} // namespace

ScannerService::ScannerService(QPointer<BinaryMessenger> messenger) : messenger_(std::move(messenger)) {}

ScannerService::~ScannerService() = default;

QCoro::Task<QList<ScannerDevice>> ScannerService::listDevices()
{
    // The service is not touched after the first suspension.
    const QPointer<BinaryMessenger> messenger = messenger_;
    if (!messenger)
        co_return {};
    EncodableValue answer;
    try {
        const MethodChannel channel(*messenger, kChannel);
        answer = co_await channel.invokeMethod(QStringLiteral("listDevices"));
    } catch (const PlatformException& e) {
        devLog(QStringLiteral("❌ ScannerService.listDevices failed: ") + e.message());
        if (e.stacktrace())
            devLog(*e.stacktrace());
        co_return {};
    } catch (const MissingPluginException&) {
        co_return {};
    }
    if (answer.isNull())
        co_return {};
    // One malformed entry fails the whole list; entries before it are not returned.
    const auto* list = answer.getIf<EncodableList>();
    if (!list)
        throw FormatError(QStringLiteral("The scanner list is no list: %1").arg(answer.describe()));
    QList<ScannerDevice> devices;
    for (const EncodableValue& entry : *list) {
        const auto* map = entry.getIf<EncodableMap>();
        if (!map)
            throw FormatError(QStringLiteral("A scanner entry is no map: %1").arg(entry.describe()));
        const EncodableValue id = map->value(QStringLiteral("id"));
        const EncodableValue name = map->value(QStringLiteral("name"));
        ScannerDevice device;
        // The id need not be a string: 7 becomes "7". Null is caught first, as its text form would
        // be the id "null".
        device.id = id.isNull() ? QString() : channelText(id);
        device.name = name.isNull() ? QString() : channelText(name).trimmed();
        // A name of blanks only is empty after trimming, so the id is shown instead. An entry with
        // neither is still listed.
        if (device.name.isEmpty())
            device.name = device.id;
        devices.append(device);
    }
    co_return devices;
}

QCoro::Task<std::optional<QByteArray>> ScannerService::scan(QString deviceId)
{
    const QPointer<BinaryMessenger> messenger = messenger_;
    if (!messenger)
        co_return std::nullopt;
    EncodableValue answer;
    try {
        const MethodChannel channel(*messenger, kChannel);
        // `deviceId` is taken by value, so the coroutine owns it and can move it into the
        // arguments.
        answer = co_await channel.invokeMethod(QStringLiteral("scan"), scanArguments(std::move(deviceId)));
    } catch (const PlatformException& e) {
        // An absent and an empty message are treated alike, so the exception always carries some
        // text.
        const QString message = e.errorMessage().value_or(QString());
        throw ScannerException(message.isEmpty() ? QStringLiteral("Scan fehlgeschlagen.") : message);
    } catch (const MissingPluginException&) {
        co_return std::nullopt;
    }
    if (answer.isNull())
        co_return std::nullopt;
    const auto* bytes = answer.getIf<QByteArray>();
    if (!bytes)
        throw FormatError(QStringLiteral("The scan answered no image bytes: %1").arg(answer.describe()));
    co_return *bytes;
}
