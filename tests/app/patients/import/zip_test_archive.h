/*
 * Turns a map of entry names and contents into the bytes of a finished archive. zipArchive opens
 * an archive over a growing memory buffer, registers a libzip source for each part and leaves the
 * reading and compressing to zip_close; the bytes can be copied out of the buffer only after that.
 * For a streamed part libzip calls streamPart, which produces the content piece by piece from a
 * StreamState on the heap. Steps that fail a check throw, so a test does not go on with half an
 * archive. fixtureParts fills the same kind of map from a folder.
 */
#pragma once

// Builds ZIP archives in memory with libzip, for workbook tests: from parts given inline, from the XML
// parts of a fixture folder, and a sheet that inflates to a given size without ever being held whole.

#include <zip.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QDirIterator>
#include <QString>

#include "tests/support/fixtures.h"

namespace patient_import_test {

// A part's content streamed by libzip: `prefix`, then `fillSize` bytes of `fill`, then `suffix`.
struct StreamedPart {
    QByteArray prefix;
    // Only this count is stored, not the bytes, so a part of many megabytes costs no memory.
    qint64 fillSize = 0;
    char fill = ' ';
    QByteArray suffix;
};

namespace detail {

// One per streamed part, created by zipArchive and owned by libzip from then on. The position is
// an offset into prefix, fill and suffix taken as one sequence.
struct StreamState {
    StreamedPart part;
    qint64 position = 0;
};

inline zip_int64_t streamPart(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* state = static_cast<StreamState*>(userdata);
    const qint64 total = state->part.prefix.size() + state->part.fillSize + state->part.suffix.size();
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Starting over on every open lets libzip read the source more than once.
        state->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        char* out = static_cast<char*>(data);
        zip_uint64_t written = 0;
        // One read may cross the borders between the three sections. With a prefix of 10 bytes, a
        // fill of 100 and a length of 64, the first call copies 10 bytes and sets 54; the second
        // sets the remaining 46 and goes on with the suffix.
        while (written < length && state->position < total) {
            const qint64 p = state->position;
            const qint64 fillEnd = state->part.prefix.size() + state->part.fillSize;
            if (p < state->part.prefix.size()) {
                out[written] = state->part.prefix.at(p);
                ++written;
                ++state->position;
            } else if (p < fillEnd) {
                // Bounded by the room left in the buffer and by the fill left, so neither end is
                // overrun.
                const qint64 n = qMin<qint64>(qint64(length - written), fillEnd - p);
                std::memset(out + written, state->part.fill, size_t(n));
                written += zip_uint64_t(n);
                state->position += n;
            } else {
                out[written] = state->part.suffix.at(p - fillEnd);
                ++written;
                ++state->position;
            }
        }
        // Returns 0 once the position has reached the total, which libzip takes as the end of the
        // data.
        return zip_int64_t(written);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = zip_uint64_t(total);
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        // libzip sends this command when it drops the source; nothing else deletes the state.
        delete state;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

inline void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("building the test archive failed: ") + what);
}

} // namespace detail

// Writes the archive: ordinary parts deflated, streamed parts deflated at the fastest level.
inline QByteArray zipArchive(const std::map<QString, QByteArray>& parts,
                             const std::map<QString, StreamedPart>& streamed = {})
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    detail::check(target, "target");
    // zip_close releases the archive's reference to the buffer. Without this second one the
    // finished bytes would be gone before they are read.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    detail::check(archive, "open");
    for (const auto& [name, content] : parts) {
        // The final 0 leaves the memory with the caller: libzip reads it during zip_close, so the
        // map must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        detail::check(source && zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0, "add");
    }
    for (const auto& [name, part] : streamed) {
        zip_source_t* source = zip_source_function_create(detail::streamPart, new detail::StreamState{part, 0}, &error);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        detail::check(source && index >= 0, "add streamed");
        // Comes after the check above, as a failed add gives -1, which the cast would turn into a
        // huge index.
        detail::check(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) == 0, "compression");
    }
    detail::check(zip_close(archive) == 0, "close");

    QByteArray bytes;
    zip_stat_t stat;
    detail::check(zip_source_stat(target, &stat) == 0 && zip_source_open(target) == 0, "reopen");
    bytes.resize(qsizetype(stat.size));
    detail::check(zip_source_read(target, bytes.data(), stat.size) == zip_int64_t(stat.size), "read");
    zip_source_close(target);
    // Gives back the reference taken with zip_source_keep, which frees the buffer.
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

// The parts of a fixture folder (relative to tests/fixtures), named by their paths inside it.
inline std::map<QString, QByteArray> fixtureParts(const QString& folder)
{
    const QString root = QStringLiteral(LUMRIK_FIXTURES_DIR "/") + folder;
    std::map<QString, QByteArray> parts;
    // Hidden files are included because a workbook's "_rels/.rels" starts with a dot and would
    // otherwise be left out.
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Cuts off the root and its slash, so that "<root>/xl/workbook.xml" becomes the entry name
        // "xl/workbook.xml".
        parts[path.mid(root.size() + 1)] = lumrik::test::readFixtureBytes(folder + QLatin1Char('/') + path.mid(root.size() + 1));
    }
    return parts;
}

} // namespace patient_import_test
