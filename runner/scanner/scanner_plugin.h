#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registry.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"
#include "runner/scanner/sane_session.h"
#include "runner/scanner/scanner_option.h"

class ScanWindow;

// Document scanners on the channel "de.lumrik.praxis/scanner": "listDevices" and "scan".
//
// Decided:
// - The scanner library runs on one thread of the plug-in (SaneSession); everything else, the channel,
//   the list of scanners and the scan window, lives on the main thread. Work goes to the library thread
//   in order, its results come back posted to the main thread.
// - A scanner's id is the library's device name ("test:0"), its name vendor, model and type.
// - Discovery starts at registration; "listDevices" enumerates again (restarting the library, so that
//   newly attached scanners appear) only while no scan window is open.
// - "scan" opens the plug-in's own window (ScanWindow). Opening the scanner or setting an option may fail:
//   that is logged and shown in the window, and the call stays open. A scan answers with its JPEG, a
//   failed start or read with "scan_failed", closing the window with null; only the first of these counts.
class ScannerPlugin final : public Plugin {
public:
    static inline const QString kChannel = QStringLiteral("de.lumrik.praxis/scanner");
    static constexpr Scheduler::Duration kEmptyListWait = std::chrono::milliseconds(1500);

    static void registerWithRegistrar(PluginRegistrar& registrar, Scheduler& scheduler);

    ScannerPlugin(BinaryMessenger& messenger, Scheduler& scheduler);
    ~ScannerPlugin() override;

private:
    struct Scanner {
        QString id;
        QString name; // vendor, model and type; empty when the library names none
    };

    void handle(const MethodCall& call, const MethodResult& result);
    EncodableValue deviceList() const;
    void listDevices(const MethodResult& result);
    void scan(const EncodableValue& arguments, const MethodResult& result);

    void discover(bool fresh);
    void devicesFound(const QList<ScannerDeviceInfo>& devices);

    void optionsArrived(quint64 windowId, const QList<ScannerOption>& options, const std::optional<QString>& error);
    void editOption(const QString& name, const QVariant& value);
    void startScan();
    void scanFinished(quint64 windowId, const ScanResult& result);
    void windowWillClose();
    void deliver(const std::optional<QByteArray>& bytes, const std::optional<QString>& error);

    // Runs `work` on the library thread, in order with all other work.
    template<class Work>
    void onLibraryThread(Work work);
    // Runs `work` on the main thread, unless the plug-in is gone by then.
    template<class Work>
    void onMainThread(Work work);

    MethodChannel channel_;
    Scheduler& scheduler_;
    QThread libraryThread_;
    std::unique_ptr<QObject> libraryContext_; // lives on libraryThread_
    std::unique_ptr<SaneSession> session_;     // used on libraryThread_ only (cancel() excepted)
    QObject mainContext_;

    QList<Scanner> scanners_;
    bool discovering_ = false;
    std::map<quint64, Subscription> listWaits_;
    quint64 nextWaitId_ = 1;

    std::optional<MethodResult> pendingScanResult_;
    QPointer<ScanWindow> scannerWindow_;
    Scanner windowScanner_;
    quint64 windowId_ = 0;
    bool didDeliver_ = false;
};
