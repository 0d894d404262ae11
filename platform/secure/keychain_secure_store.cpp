#include "platform/secure/keychain_secure_store.h"

#include <memory>

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// The job stays ours until the coroutine is done with it (no auto-delete racing the resumption), and is
// deleted through the event loop because it is still inside its own signal emission when we resume.
struct DeleteLater {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <class JobType>
using JobPtr = std::unique_ptr<JobType, DeleteLater>;

template <class JobType>
JobPtr<JobType> makeJob(const QString& service, const QString& key)
{
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job* job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished); // listening before the job can finish
    job->start();
    co_await finished;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : service_(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(job->errorString());
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(job->errorString());
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(job->errorString());
}
