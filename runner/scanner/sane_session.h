#pragma once

#include <mutex>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include "runner/scanner/scanner_option.h"

// What a scan gave: the page as JPEG (empty when no image came), how many bytes the scanner sent, and the
// failure of starting or reading, if any.
struct ScanResult {
    QByteArray jpeg;
    qint64 bytesRead = 0;
    std::optional<QString> error;
};

// The scanner library on one thread: listing devices, one open device, its options and the scan.
//
// Decided: the library's backends are not thread-safe, so one worker thread makes every call here; only
// cancel() comes from another thread (the library allows an asynchronous cancel), guarded against the
// device being closed at the same time.
class SaneSession {
public:
    SaneSession() = default;
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;

    // The attached scanners. `fresh` restarts the library first so that newly plugged devices show up; it
    // is ignored while a device is open.
    QList<ScannerDeviceInfo> devices(bool fresh);

    // Opens `name` (closing a device that is open); the German failure text on error.
    std::optional<QString> open(const QString& name);
    // The open device's options in its order, group headings included; empty without a device.
    QList<ScannerOption> options() const;
    // Sets one option of the open device; the German failure text on error.
    std::optional<QString> setOption(const QString& name, const QVariant& value);
    // Scans one page (a feeder's first page only) and encodes it as JPEG at quality 85.
    ScanResult scan();
    // Stops a running scan; from any thread. The scan then ends as cancelled.
    void cancel();
    void close();
    bool isOpen() const { return handle_ != nullptr; }

private:
    bool initialise();

    bool initialised_ = false;
    mutable std::mutex mutex_; // guards handle_ against cancel() from another thread
    void* handle_ = nullptr;
    bool scanning_ = false;
};
