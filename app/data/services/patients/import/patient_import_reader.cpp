/*
 * Runs the parsing of a patient list on a thread pool and hands the result back to the awaiting
 * coroutine. Each read takes a new generation number, and a later read, a cancel or the reader's
 * destruction makes its result come back marked as dropped.
 */
#include "app/data/services/patients/import/patient_import_reader.h"

#include <exception>
#include <utility>

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct WorkerRead {
    PatientImportReader::Read read;
    std::exception_ptr error;
};

// Runs on the worker: nothing but the bytes and the name, no service, no widget, no log.
WorkerRead readFile(const QByteArray& bytes, const QString& fileName)
{
    WorkerRead outcome;
    try {
        outcome.read.table = PatientImportService::parseBytes(bytes, fileName);
        if (outcome.read.table)
            outcome.read.mapping = PatientImportService::heuristicMapping(outcome.read.table->headers);
    } catch (...) {
        // Carried back as a value, so that a dropped read can discard the error along with its
        // result.
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace

PatientImportReader::PatientImportReader(QThreadPool* pool) : pool_(pool) {}

PatientImportReader::~PatientImportReader()
{
    guard_.expire();
}

QCoro::Task<PatientImportReader::Read> PatientImportReader::read(QByteArray bytes, QString fileName)
{
    const quint64 generation = ++generation_;
    const LifeGuard::Token alive = guard_.token();
    QThreadPool* pool = pool_ ? pool_ : QThreadPool::globalInstance();
    // The task owns the bytes and the name, so it can finish after the reader is gone.
    QFuture<WorkerRead> reading = QtConcurrent::run(
        pool, [bytes = std::move(bytes), fileName = std::move(fileName)] { return readFile(bytes, fileName); });
    WorkerRead outcome = co_await reading;
    // The token must be tested first: once the reader is destroyed, generation_ may no longer be
    // read.
    if (!alive || generation != generation_) {
        Read dropped;
        dropped.dropped = true;
        co_return dropped;
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.read);
}

void PatientImportReader::cancel()
{
    ++generation_;
}
