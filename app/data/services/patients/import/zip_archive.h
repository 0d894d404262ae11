#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

struct zip;
struct zip_file;

namespace patient_import {

// An entry of a ZipArchive inflated in chunks, at most `limit` bytes in all. Reading beyond the limit or a
// damaged entry (bad data, CRC mismatch) ends the entry early; failed() then tells it apart from a complete
// one.
class ZipEntryReader {
public:
    ZipEntryReader(zip_file* file, qint64 limit) : file_(file), limit_(limit) {}
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // The next bytes, at most `maxSize`; empty at the end of the entry or once reading stopped.
    QByteArray readChunk(qint64 maxSize = 64 * 1024);
    bool exceededLimit() const { return exceededLimit_; }
    bool failed() const { return exceededLimit_ || damaged_; }

private:
    zip_file* file_;
    qint64 limit_;
    qint64 read_ = 0;
    bool exceededLimit_ = false;
    bool damaged_ = false;
    bool finished_ = false;
};

// A ZIP archive opened read-only from bytes in memory, with its consistency checked on opening.
class ZipArchive {
public:
    // None when the bytes are no consistent archive (a truncated copy, not a ZIP at all).
    static std::unique_ptr<ZipArchive> open(const QByteArray& bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    QStringList entryNames() const;
    bool contains(const QString& name) const;

    enum class OpenFailure { missing, tooLarge, unreadable };
    // The entry as a stream of at most `limit` bytes, or why not: missing, declaring more than `limit`
    // bytes, or not openable (unsupported method, encrypted).
    std::unique_ptr<ZipEntryReader> openEntry(const QString& name, qint64 limit, OpenFailure* failure = nullptr) const;

private:
    ZipArchive(QByteArray bytes, zip* archive) : bytes_(std::move(bytes)), archive_(archive) {}

    QByteArray bytes_; // the archive reads these in place
    zip* archive_;
};

} // namespace patient_import
