#include "app/data/services/patients/import/delimited_text_reader.h"

#include <csv.h>

#include <new>

#include <QByteArrayView>
#include <QString>

#include "platform/values/utf8_text.h"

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

// Without an early exit, so that the compiler can test many bytes at once.
bool isAscii(const char* text, size_t length)
{
    unsigned char seen = 0;
    for (size_t i = 0; i < length; ++i)
        seen |= static_cast<unsigned char>(text[i]);
    return seen < 0x80;
}

// libcsv calls these from C: nothing may be thrown through it.
void onField(void* data, size_t length, void* collector)
{
    auto& sink = *static_cast<RowCollector*>(collector);
    try {
        const char* text = static_cast<const char*>(data);
        // Plain ASCII reads the same either way, and converts faster as Latin-1. A cell that begins with
        // U+FEFF keeps it: only the file's first three bytes are a byte order mark.
        sink.row.append(sink.latin1 || isAscii(text, length) ? QString::fromLatin1(text, qsizetype(length))
                                                             : utf8Text(std::string_view(text, length)));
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
    // Only the verdict of a strict UTF-8 decoder is needed here; the cells are decoded one by one.
    sink.latin1 = !QByteArrayView(bytes).isValidUtf8();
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
