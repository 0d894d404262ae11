#include "app/data/services/patients/import/delimited_text_reader.h"

#include <csv.h>

#include <algorithm>
#include <new>
#include <vector>

#include <QString>
#include <QStringDecoder>

// Decided: the text is checked once with a strict UTF-8 decoder and then parsed as bytes. Delimiters,
// quotes and line ends are ASCII, which neither UTF-8 nor Latin-1 uses inside a multi-byte character, so
// libcsv can split the raw bytes and only the cells are decoded.

namespace patient_import {

namespace {

struct RowCollector {
    bool latin1 = false;
    QList<QStringList> rows;
    QStringList row;
    qsizetype width = 0; // of the previous row, to size the next one
    bool failed = false;
};

// libcsv calls these from C: nothing may be thrown through it.
void onField(void* data, size_t length, void* collector)
{
    auto& sink = *static_cast<RowCollector*>(collector);
    try {
        const char* text = static_cast<const char*>(data);
        sink.row.append(sink.latin1 ? QString::fromLatin1(text, qsizetype(length))
                                    : QString::fromUtf8(text, qsizetype(length)));
    } catch (...) {
        sink.failed = true;
    }
}

void onRowEnd(int, void* collector)
{
    auto& sink = *static_cast<RowCollector*>(collector);
    try {
        sink.width = sink.row.size();
        sink.rows.append(std::move(sink.row));
        sink.row = QStringList();
        sink.row.reserve(sink.width);
    } catch (...) {
        sink.failed = true;
    }
}

// libcsv strips blanks and tabs around unquoted cells (its default, compared inline); with tabs as the
// delimiter only blanks, or empty cells between two tabs would vanish.
int isSpace(unsigned char c)
{
    return c == CSV_SPACE;
}

// Semicolon when it is at least as frequent as tab and comma in the first line and occurs at all;
// otherwise tab on the same terms against comma; otherwise comma.
unsigned char guessDelimiter(QByteArrayView firstLine)
{
    const qsizetype semicolons = firstLine.count(';');
    const qsizetype tabs = firstLine.count('\t');
    const qsizetype commas = firstLine.count(',');
    if (semicolons > 0 && semicolons >= tabs && semicolons >= commas)
        return ';';
    if (tabs > 0 && tabs >= commas)
        return '\t';
    return ',';
}

// Decodes piece by piece into one small buffer: only the verdict is needed, the cells are decoded later.
// A piece never ends inside a character, so a strict decoder sees every sequence whole.
bool isUtf8(QByteArrayView bytes)
{
    constexpr qsizetype kPiece = 64 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    std::vector<QChar> buffer(std::size_t(decoder.requiredSpace(kPiece)));
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = std::min(bytes.size(), start + kPiece);
        // Back to the first byte of a character (continuation bytes are 10xxxxxx; a character has at most 4).
        for (qsizetype back = 0; end < bytes.size() && back < 3 && (quint8(bytes[end]) & 0xC0) == 0x80; ++back)
            --end;
        decoder.appendToBuffer(buffer.data(), bytes.sliced(start, end - start));
        if (decoder.hasError())
            return false;
        start = end;
    }
    return true;
}

} // namespace

QList<QStringList> readDelimitedRows(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.contains('\r')) {
        bytes.replace("\r\n", "\n");
        bytes.replace('\r', '\n');
    }
    const qsizetype lineEnd = bytes.indexOf('\n');
    const unsigned char delimiter = guessDelimiter(QByteArrayView(bytes).first(lineEnd < 0 ? bytes.size() : lineEnd));

    RowCollector sink;
    sink.latin1 = !isUtf8(bytes);
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        throw std::bad_alloc();
    csv_set_delim(&parser, delimiter);
    if (delimiter == '\t')
        csv_set_space_func(&parser, isSpace);
    const size_t parsed = csv_parse(&parser, bytes.constData(), size_t(bytes.size()), onField, onRowEnd, &sink);
    const bool complete = parsed == size_t(bytes.size());
    csv_fini(&parser, onField, onRowEnd, &sink);
    csv_free(&parser);
    // In lenient mode libcsv only stops when it cannot grow its cell buffer.
    if (!complete || sink.failed)
        throw std::bad_alloc();
    return std::move(sink.rows);
}

} // namespace patient_import
