/*
 * Lists document scanners and carries out one scan at a time for a method channel, splitting the
 * work between the main thread and one library thread. Work on the scanner session is queued as a
 * closure, which posts its outcome back to the main thread, where the scanner list or the window
 * is updated. A scan call stays pending from scan() until deliver() answers it, whether a finished
 * scan or a closed window comes first. Each window gets a number that travels with its option and
 * scan work, so late outcomes of an earlier window are recognised and dropped.
 */
#include "runner/scanner/scanner_plugin.h"

#include <algorithm>
#include <utility>

#include <QScreen>

#include "platform/log/dev_log.h"
#include "runner/scanner/scan_window.h"

namespace {

const QString kNoImage = QStringLiteral("Es wurde kein Bild empfangen.");

void log(const QString& text)
{
    devLog(QStringLiteral("📠 ScannerPlugin: ") + text);
}

QString nameOrQuestionMark(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name;
}

} // namespace

void ScannerPlugin::registerWithRegistrar(PluginRegistrar& registrar, Scheduler& scheduler)
{
    registrar.addPlugin(std::make_unique<ScannerPlugin>(registrar.messenger(), scheduler));
}

ScannerPlugin::ScannerPlugin(BinaryMessenger& messenger, Scheduler& scheduler)
    : channel_(messenger, kChannel),
      scheduler_(scheduler),
      libraryContext_(std::make_unique<QObject>()),
      session_(std::make_unique<SaneSession>())
{
    // Closures queued to libraryContext_ run on the thread that object belongs to, so it is moved
    // before discover() queues the first one.
    libraryThread_.setObjectName(QStringLiteral("de.lumrik.praxis.scanner"));
    libraryContext_->moveToThread(&libraryThread_);
    libraryThread_.start();
    channel_.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) { handle(call, result); });
    discover(false);
}

ScannerPlugin::~ScannerPlugin()
{
    // From here on no channel call and no window signal may reach this object, since its parts are
    // taken down one by one.
    channel_.setMethodCallHandler({});
    if (ScanWindow* window = scannerWindow_.data()) {
        window->disconnect(&mainContext_);
        delete window;
    }
    // Asks a running scan to stop, so that the wait below need not last as long as the whole scan.
    session_->cancel();
    // The library is closed on its own thread, after the work queued before; then the thread ends.
    QMetaObject::invokeMethod(
        libraryContext_.get(),
        [this] {
            session_.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    libraryThread_.wait();
}

template<class Work>
void ScannerPlugin::onLibraryThread(Work work)
{
    QMetaObject::invokeMethod(libraryContext_.get(), std::move(work), Qt::QueuedConnection);
}

template<class Work>
void ScannerPlugin::onMainThread(Work work)
{
    // mainContext_ outlives the library thread (the destructor waits for it), so posting to it is safe.
    QMetaObject::invokeMethod(&mainContext_, std::move(work), Qt::QueuedConnection);
}

void ScannerPlugin::handle(const MethodCall& call, const MethodResult& result)
{
    if (call.method == QLatin1String("listDevices"))
        listDevices(result);
    else if (call.method == QLatin1String("scan"))
        scan(call.arguments, result);
    else
        result.notImplemented();
}

EncodableValue ScannerPlugin::deviceList() const
{
    EncodableList list;
    for (const Scanner& scanner : scanners_) {
        list.emplace_back(EncodableMap{
            {u"id", scanner.id},
            {u"name", scanner.name.isEmpty() ? QStringLiteral("Scanner") : scanner.name},
        });
    }
    return list;
}

void ScannerPlugin::listDevices(const MethodResult& result)
{
    if (!scannerWindow_)
        discover(true);
    // A known list is answered at once, before the enumeration queued above has finished; a
    // scanner attached since the last one shows up in a later call.
    if (!scanners_.isEmpty()) {
        result.success(deviceList());
        return;
    }
    // With nothing known yet, the answer is held back for kEmptyListWait and then gives whatever
    // devicesFound() has stored by that time, possibly an empty list.
    const quint64 id = nextWaitId_++;
    listWaits_.emplace(id, scheduler_.singleShot(kEmptyListWait, [this, id, result] {
        result.success(deviceList());
        // Erasing destroys the subscription whose callback is still running, so it is left to a
        // later turn of the event loop.
        onMainThread([this, id] { listWaits_.erase(id); });
    }));
}

void ScannerPlugin::scan(const EncodableValue& arguments, const MethodResult& result)
{
    // Missing or wrongly typed arguments leave deviceId null, which matches no scanner and so ends
    // as "device_not_found". A scanner with an empty id can't be chosen either.
    const auto* map = arguments.getIf<EncodableMap>();
    const EncodableValue* deviceValue = map ? map->find(QStringLiteral("deviceId")) : nullptr;
    const auto* deviceId = deviceValue ? deviceValue->getIf<QString>() : nullptr;
    const auto scanner = std::find_if(scanners_.cbegin(), scanners_.cend(), [deviceId](const Scanner& s) {
        return deviceId && !s.id.isEmpty() && s.id == *deviceId;
    });
    if (scanner == scanners_.cend()) {
        result.error(QStringLiteral("device_not_found"), QStringLiteral("Scanner nicht gefunden."));
        return;
    }
    if (pendingScanResult_) {
        result.error(QStringLiteral("busy"), QStringLiteral("Ein Scan läuft bereits."));
        return;
    }

    log(QStringLiteral("presenting scanner UI for ") + nameOrQuestionMark(scanner->name));
    pendingScanResult_ = result;
    didDeliver_ = false;
    // A copy, because a discovery still under way may remove the entry from scanners_ while
    // startScan() needs the id for another try at opening.
    windowScanner_ = *scanner;
    const quint64 windowId = ++windowId_;

    auto* window = new ScanWindow(scanner->name.isEmpty() ? QStringLiteral("Scanner") : scanner->name);
    scannerWindow_ = window;
    // All three connections name mainContext_ as receiver, so a single disconnect(&mainContext_)
    // cuts them together in deliver() and in the destructor.
    QObject::connect(window, &ScanWindow::optionEdited, &mainContext_,
                     [this](const QString& name, const QVariant& value) { editOption(name, value); });
    QObject::connect(window, &ScanWindow::scanRequested, &mainContext_, [this] { startScan(); });
    QObject::connect(window, &ScanWindow::closing, &mainContext_, [this] { windowWillClose(); });
    if (QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();

    onLibraryThread([this, windowId, deviceName = scanner->id] {
        const std::optional<QString> error = session_->open(deviceName);
        QList<ScannerOption> options = error ? QList<ScannerOption>() : session_->options();
        onMainThread([this, windowId, options = std::move(options), error] { optionsArrived(windowId, options, error); });
    });
}

void ScannerPlugin::discover(bool fresh)
{
    // One enumeration at a time: a request made while another is under way is dropped, whatever
    // its `fresh` says. devicesFound() opens the gate again.
    if (discovering_)
        return;
    discovering_ = true;
    onLibraryThread([this, fresh] {
        QList<ScannerDeviceInfo> devices = session_->devices(fresh);
        onMainThread([this, devices = std::move(devices)] { devicesFound(devices); });
    });
}

void ScannerPlugin::devicesFound(const QList<ScannerDeviceInfo>& devices)
{
    discovering_ = false;
    QList<Scanner> found;
    for (const ScannerDeviceInfo& device : devices) {
        const QString name = device.displayName();
        // The id falls back to the display name when the library gives no device name.
        found.append({device.name.isEmpty() ? name : device.name, name});
    }
    // Gone ones leave, keeping the order of the rest; new ones are appended in the library's order.
    scanners_.removeIf([&found](const Scanner& known) {
        return std::none_of(found.cbegin(), found.cend(), [&known](const Scanner& s) { return s.id == known.id; });
    });
    for (const Scanner& scanner : found) {
        // Checked against the growing list, so an id reported twice is added once. With A and B
        // known and C and B found, A leaves, B keeps its place and stored name, and C follows: B,
        // C.
        const bool known = std::any_of(scanners_.cbegin(), scanners_.cend(),
                                       [&scanner](const Scanner& s) { return s.id == scanner.id; });
        if (known)
            continue;
        scanners_.append(scanner);
        log(QStringLiteral("device added: ") + nameOrQuestionMark(scanner.name));
    }
}

void ScannerPlugin::optionsArrived(quint64 windowId, const QList<ScannerOption>& options,
                                   const std::optional<QString>& error)
{
    ScanWindow* window = scannerWindow_.data();
    // Drops outcomes of an earlier window and those that arrive after the call was answered.
    if (windowId != windowId_ || !window || didDeliver_)
        return;
    // An empty list means the scanner did not open or offered nothing; the window then keeps the
    // options it already shows.
    if (!options.isEmpty())
        window->setOptions(options);
    if (error) {
        log(QStringLiteral("didEncounterError: ") + *error);
        window->setError(*error);
    }
}

void ScannerPlugin::editOption(const QString& name, const QVariant& value)
{
    // The options are read again even when setting one failed, so the window shows the values the
    // session reports and not the rejected edit.
    onLibraryThread([this, windowId = windowId_, name, value] {
        const std::optional<QString> error = session_->setOption(name, value);
        QList<ScannerOption> options = session_->options();
        onMainThread([this, windowId, options = std::move(options), error] { optionsArrived(windowId, options, error); });
    });
}

void ScannerPlugin::startScan()
{
    ScanWindow* window = scannerWindow_.data();
    if (!window || didDeliver_)
        return;
    window->setError({});
    window->setScanning(true);
    // The id and window number are captured by value here, as the closure runs on the library
    // thread while those members belong to the main thread.
    onLibraryThread([this, windowId = windowId_, deviceName = windowScanner_.id] {
        // A scanner that did not open with the window gets another try now.
        if (!session_->isOpen()) {
            std::optional<QString> error = session_->open(deviceName);
            QList<ScannerOption> options = error ? QList<ScannerOption>() : session_->options();
            onMainThread([this, windowId, options, error] { optionsArrived(windowId, options, error); });
            if (error) {
                // Posted after optionsArrived(), so the message is set first and then the scanning
                // state ends. The call is not answered: the user can try again or close the
                // window.
                onMainThread([this, windowId] {
                    if (windowId == windowId_ && scannerWindow_)
                        scannerWindow_->setScanning(false);
                });
                return;
            }
        }
        ScanResult result = session_->scan();
        onMainThread([this, windowId, result = std::move(result)] { scanFinished(windowId, result); });
    });
}

void ScannerPlugin::scanFinished(quint64 windowId, const ScanResult& result)
{
    if (windowId != windowId_ || !pendingScanResult_ || didDeliver_)
        return;
    log(QStringLiteral("didScanTo url=nil data=%1 error=%2").arg(result.bytesRead).arg(result.error.value_or(QStringLiteral("nil"))));
    // An error outweighs any image data that came with it, and a result with neither counts as a
    // failure with kNoImage.
    if (result.error)
        deliver(std::nullopt, result.error);
    else if (!result.jpeg.isEmpty())
        deliver(result.jpeg, std::nullopt);
    else
        deliver(std::nullopt, kNoImage);
}

void ScannerPlugin::windowWillClose()
{
    // The library allows stopping a running scan from here; the scan then ends as cancelled.
    if (scannerWindow_ && scannerWindow_->isScanning())
        session_->cancel();
    // Neither bytes nor an error stands for the user's cancel, which deliver() answers with an
    // empty success.
    if (!didDeliver_)
        deliver(std::nullopt, std::nullopt);
}

// The one place where an accepted scan call is answered. The flag is set and the pending result
// taken out before anything else, so a second entry returns at the check above them.
void ScannerPlugin::deliver(const std::optional<QByteArray>& bytes, const std::optional<QString>& error)
{
    if (!pendingScanResult_ || didDeliver_)
        return;
    didDeliver_ = true;
    const MethodResult result = *std::exchange(pendingScanResult_, std::nullopt);

    if (ScanWindow* window = scannerWindow_.data()) {
        // Closing it must not come back here as the user's close.
        window->disconnect(&mainContext_);
        // When the user's own close led here, the window is already closing and must not be closed
        // again.
        if (!window->isClosing())
            window->close();
        // Deletion is deferred because this may run inside a signal of that same window. The
        // pointer is cleared by hand, as it would otherwise stay set until the deletion and
        // listDevices() would still see an open window.
        window->deleteLater();
        scannerWindow_.clear();
    }
    // Queued before the caller is answered, so a scan started in response queues its open behind
    // this close.
    onLibraryThread([this] { session_->close(); });

    if (error) {
        log(QStringLiteral("deliver error: ") + *error);
        result.error(QStringLiteral("scan_failed"), *error);
    } else if (bytes) {
        log(QStringLiteral("deliver success: %1 bytes").arg(bytes->size()));
        result.success(*bytes);
    } else {
        log(QStringLiteral("deliver: cancelled / no data"));
        result.success();
    }
}
