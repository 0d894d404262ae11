/*
 * Reads single ZIP entries from memory through libzip, chunk by chunk and under a byte limit. An
 * opened archive looks an entry up by name, checks its declared size and hands out a reader, which
 * then counts the bytes that really come out. Readers draw on the archive's handle, so they must
 * be read while the archive still exists.
 */
#include "app/data/services/patients/import/zip_archive.h"

#include <zip.h>

namespace patient_import {

ZipEntryReader::~ZipEntryReader()
{
    zip_fclose(file_);
}

QByteArray ZipEntryReader::readChunk(qint64 maxSize)
{
    if (finished_ || failed())
        return {};
    // One byte past the limit is enough to know the entry is too large.
    QByteArray chunk(qMin(maxSize, limit_ - read_ + 1), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file_, chunk.data(), zip_uint64_t(chunk.size()));
    if (got < 0) {
        damaged_ = true;
        return {};
    }
    if (got == 0) {
        finished_ = true;
        return {};
    }
    read_ += got;
    // With a limit of 10 and 8 bytes read, at most 3 are requested; if all 3 arrive, 11 exceeds 10
    // and the chunk is withheld. An entry of exactly 10 passes, as its last one-byte request
    // returns 0.
    if (read_ > limit_) {
        exceededLimit_ = true;
        return {};
    }
    chunk.truncate(got);
    return chunk;
}

std::unique_ptr<ZipArchive> ZipArchive::open(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // libzip takes over the source only when opening succeeds; after a failure it is still
        // ours to free.
        if (source)
            zip_source_free(source);
        return nullptr;
    }
    // libzip was given the buffer without a copy; the member shares that buffer and so keeps the
    // address valid.
    return std::unique_ptr<ZipArchive>(new ZipArchive(bytes, archive));
}

ZipArchive::~ZipArchive()
{
    zip_discard(archive_);
}

QStringList ZipArchive::entryNames() const
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(archive_, zip_uint64_t(i), 0))
            names << QString::fromUtf8(name);
    }
    return names;
}

bool ZipArchive::contains(const QString& name) const
{
    return zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0;
}

std::unique_ptr<ZipEntryReader> ZipArchive::openEntry(const QString& name, qint64 limit, OpenFailure* failure) const
{
    auto fail = [failure](OpenFailure why) {
        if (failure)
            *failure = why;
        return nullptr;
    };
    const zip_int64_t index = zip_name_locate(archive_, name.toUtf8().constData(), 0);
    if (index < 0)
        return fail(OpenFailure::missing);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0)
        return fail(OpenFailure::unreadable);
    // The declared size first; the reader still counts what it inflates, as the declaration may lie.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(limit))
        return fail(OpenFailure::tooLarge);
    zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file)
        return fail(OpenFailure::unreadable);
    return std::make_unique<ZipEntryReader>(file, limit);
}

} // namespace patient_import
