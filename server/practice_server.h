#pragma once

// The practice server process's core: devices connect over TLS WebSockets and speak the frames of
// backend/server/server_protocol.h; each connection is served by one client of the PostgreSQL engine
// (PostgresBackend::newClient), so the database still decides every right. The server itself holds what no
// device may: the database password, the connection pool, the statement limits (on its connection text),
// and the request, size and sign-in limits here. It keeps no state beyond its connections and the sessions
// of the practices' accounts for the mailing jobs: several processes may serve one database, each listening
// for its own devices.

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include "backend/postgres/postgres_backend.h"
#include "platform/backend/server_function_host.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class QWebSocket;
class QWebSocketServer;

struct PracticeServerLimits {
    qint64 maxRequestBytes = 4 << 20;    // one frame other than an upload (a batch write of 1000 rows fits)
    qint64 maxUploadBytes = 20 << 20;    // one storage object
    double requestsPerSecond = 200;      // per device connection, sustained
    double requestBurst = 400;           // per device connection, at once
    // Per account over all its connections, so one account cannot multiply its share by connecting often.
    double accountRequestsPerSecond = 400;
    double accountRequestBurst = 800;
    int signInFailuresPerMinute = 10;    // per remote address; more are refused until the minute is over
    int maxDevices = 1000;
    std::chrono::milliseconds shutdownGrace{30'000};
};

struct PracticeServerOptions {
    // The engine; every device connection gets a client of its own on the engine's pool.
    PostgresBackend* engine = nullptr;
    QSslConfiguration tls;
    PracticeServerLimits limits;
    Clock* clock = &Clock::system();
    Scheduler* scheduler = &Scheduler::system();
    // How often the practices' mailing jobs run; zero: never.
    std::chrono::milliseconds mailJobsInterval{std::chrono::minutes(5)};
    // The practices whose mailing jobs run here, each with the secret of its own account for them
    // (MailJobSecrets), read at every run; what keeps a practice out goes into `problems`. None: no jobs.
    std::function<std::map<qint64, QString>(QStringList& problems)> mailJobSecrets;
    // One structured line per event ("event=start port=…"); never patient data. Default: standard error.
    std::function<void(const QString&)> log;
};

// Its server functions run on its engine, for every device alike.
class PracticeServer : public QObject, public ServerFunctionHost {
    Q_OBJECT
public:
    explicit PracticeServer(PracticeServerOptions options, QObject* parent = nullptr);
    ~PracticeServer() override;

    void registerServerFunction(const QString& name, ServerFunction function) override;
    void registerMailFunction(const QString& name, MailFunction function) override;
    bool sharesPractice() const override { return true; }

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Takes no new device or request, lets the requests in flight finish (at most the grace), then closes
    // every device's connection: the devices show that the server is out of reach and connect again.
    QCoro::Task<void> shutdown();

    int deviceCount() const;
    int requestsInFlight() const { return inFlight_; }
    // One run of the mailing jobs now (the timer's call), each practice once under its own account for them;
    // false while one is running.
    bool runMailJobs();
    bool runningMailJobs() const { return mailJobsRunning_; }

    struct Device;

private:
    void onNewConnection();
    void onText(const std::shared_ptr<Device>& device, const QString& text);
    void onClosed(const std::shared_ptr<Device>& device);
    void answer(const std::shared_ptr<Device>& device, qint64 id, const Row& result);
    void refuse(const std::shared_ptr<Device>& device, qint64 id, const BackendError& error);
    void push(const std::shared_ptr<Device>& device, const Row& frame);
    struct Bucket {
        double tokens = 0;
        qint64 refilledAtMicros = 0;
    };
    bool takeToken(Bucket& bucket, double perSecond, double burst);
    bool takeAccountToken(const QString& userId);
    bool signInBlocked(const QString& address);
    void noteSignInFailure(const QString& address);
    void log(const QString& event, const QString& fields = {}) const;
    static QCoro::Task<void> serve(QPointer<PracticeServer> self, std::shared_ptr<Device> device, Row frame);
    QCoro::Task<Row> run(std::shared_ptr<Device> device, QString op, Row frame);
    struct MailJobAccount {
        qint64 officeId = 0;
        QString secret;
        std::shared_ptr<PostgresBackend> client; // signed in at its first run, renewed when its token ran out
    };
    static QCoro::Task<FunctionResponse> runMailJobsOf(std::shared_ptr<MailJobAccount> account);
    static QCoro::Task<void> runMailJobsWith(QPointer<PracticeServer> self, std::vector<std::shared_ptr<MailJobAccount>> accounts);
    void subscribe(const std::shared_ptr<Device>& device, const Row& frame);

    PracticeServerOptions options_;
    QWebSocketServer* server_ = nullptr;
    std::map<QWebSocket*, std::shared_ptr<Device>> devices_;
    struct SignInWindow {
        qint64 startMicros = 0;
        int failures = 0;
    };
    std::map<QString, SignInWindow> signIns_;
    // By user id; a bucket left full is dropped when the next one is made.
    std::map<QString, Bucket> accounts_;
    int inFlight_ = 0;
    bool stopping_ = false;
    bool mailJobsRunning_ = false;
    std::map<qint64, std::shared_ptr<MailJobAccount>> mailJobAccounts_;
    Subscription mailJobsTimer_;
};
