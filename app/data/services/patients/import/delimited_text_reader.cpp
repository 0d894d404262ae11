#include "app/data/services/patients/import/delimited_text_reader.h"

#include <cstring>
#include <vector>

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "platform/values/utf8_text.h"

// Decided: the bytes are decoded once as a whole and split as text by a reader of our own. Delimiters,
// quotes and line ends are ASCII, which neither UTF-8 nor Latin-1 uses inside a multi-byte character, so
// decoding first and splitting after gives the cells that splitting the bytes and decoding each cell gave;
// an unquoted cell, nearly every cell of a list, is then one copy out of the text. The reading rules are
// those of libcsv's lenient mode, which the lists were read with before (the tests compare the two).

namespace patient_import {

namespace {

// Semicolon when it is at least as frequent as tab and comma in the first line and occurs at all;
// otherwise tab on the same terms against comma; otherwise comma.
char16_t guessDelimiter(QByteArrayView firstLine)
{
    const qsizetype semicolons = firstLine.count(';');
    const qsizetype tabs = firstLine.count('\t');
    const qsizetype commas = firstLine.count(',');
    if (semicolons > 0 && semicolons >= tabs && semicolons >= commas)
        return u';';
    if (tabs > 0 && tabs >= commas)
        return u'\t';
    return u',';
}

class Reader {
public:
    Reader(QStringView text, char16_t delimiter, qsizetype lines) : text_(text), delimiter_(delimiter)
    {
        rows_.reserve(lines + 1);
    }

    QList<QStringList> read()
    {
        const qsizetype size = text_.size();
        qsizetype at = 0;
        while (at < size) {
            const char16_t c = text_[at].unicode();
            // Between fields: blanks before a field are skipped, empty lines give no row.
            if (isBlank(c) && c != delimiter_) {
                ++at;
            } else if (c == u'\n') {
                endRow();
                ++at;
            } else if (c == delimiter_) {
                // An empty field: before the delimiter nothing but blanks.
                addField(QString());
                afterDelimiter_ = true;
                ++at;
            } else if (c == u'"') {
                at = readQuoted(at + 1);
            } else {
                at = readUnquoted(at);
            }
        }
        endRow();
        return std::move(rows_);
    }

private:
    // Blanks around an unquoted field are not part of it; with tabs as the delimiter only spaces, or
    // empty cells between two tabs would vanish.
    bool isBlank(char16_t c) const { return c == u' ' || (c == u'\t' && delimiter_ != u'\t'); }

    // Up to the delimiter or the line end, blanks at its end dropped; a quote inside is a character.
    qsizetype readUnquoted(qsizetype from)
    {
        qsizetype end = from;
        while (end < text_.size()) {
            const char16_t c = text_[end].unicode();
            if (c == delimiter_ || c == u'\n')
                break;
            ++end;
        }
        qsizetype kept = end;
        while (kept > from && isBlank(text_[kept - 1].unicode()))
            --kept;
        return finishField(sharedText(text_.sliced(from, kept - from)), end);
    }

    // A list repeats many values down a column (the salutation, the city, the insurer): a cell equal to
    // one of the column's last two shares its text instead of holding a copy of its own. A column that
    // has not repeated for a while (names, telephone numbers) is no longer compared.
    QString sharedText(QStringView cell)
    {
        const auto column = std::size_t(row_.size());
        if (column >= recent_.size())
            recent_.resize(column + 1);
        Recent& recent = recent_[column];
        if (recent.misses > kMissesBeforeGivingUp)
            return cell.toString();
        for (const QString& known : recent.values) {
            if (known == cell) {
                recent.misses = 0;
                return known;
            }
        }
        ++recent.misses;
        QString text = cell.toString();
        recent.values[recent.next] = text;
        recent.next = 1 - recent.next;
        return text;
    }

    // After the opening quote. A doubled quote is one quote; the closing quote ends the field at a
    // delimiter or line end, blanks between them dropped. Anything else after a quote keeps the field open
    // with the quote as a character, as lenient reading has it; a quote left open runs to the end.
    qsizetype readQuoted(qsizetype at)
    {
        QString value;
        const qsizetype size = text_.size();
        for (;;) {
            const qsizetype quote = text_.indexOf(u'"', at);
            if (quote < 0) {
                value += text_.sliced(at);
                return finishField(std::move(value), size);
            }
            value += text_.sliced(at, quote - at);
            at = quote + 1;
            // The quote might close the field: blanks after it are held back until that is decided.
            qsizetype blanks = 0;
            for (;;) {
                const char16_t c = at < size ? text_[at].unicode() : u'\n';
                if (at == size || c == delimiter_ || c == u'\n') {
                    return finishField(std::move(value), at);
                }
                if (isBlank(c)) {
                    ++blanks;
                    ++at;
                    continue;
                }
                value += u'"';
                value += text_.sliced(at - blanks, blanks);
                ++at;
                if (c == u'"' && blanks > 0)
                    blanks = 0; // this quote might close the field now
                else
                    break;
            }
            // A doubled quote gave its one quote; any other character goes in as it stands.
            if (text_[at - 1].unicode() != u'"')
                value += text_[at - 1];
        }
    }

    // The field read ends at `at` (a delimiter, a line end or the end of the text).
    qsizetype finishField(QString field, qsizetype at)
    {
        addField(std::move(field));
        if (at < text_.size() && text_[at].unicode() == delimiter_) {
            afterDelimiter_ = true;
            return at + 1;
        }
        return at;
    }

    void addField(QString field)
    {
        row_.append(std::move(field));
        afterDelimiter_ = false;
    }

    // At a line end or the end of the text: a delimiter just read leaves an empty last field; a line that
    // held nothing but blanks gives no row.
    void endRow()
    {
        if (afterDelimiter_)
            addField(QString());
        if (row_.isEmpty())
            return;
        const qsizetype width = row_.size();
        rows_.append(std::move(row_));
        row_ = QStringList();
        row_.reserve(width);
    }

    static constexpr int kMissesBeforeGivingUp = 64;
    struct Recent {
        QString values[2];
        int next = 0;
        int misses = 0; // in a row
    };

    QStringView text_;
    char16_t delimiter_;
    std::vector<Recent> recent_; // by column
    QList<QStringList> rows_;
    QStringList row_;
    bool afterDelimiter_ = false;
};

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
    const char16_t delimiter = guessDelimiter(QByteArrayView(bytes).first(lineEnd < 0 ? bytes.size() : lineEnd));
    // A cell that begins with U+FEFF keeps it: only the file's first three bytes are a byte order mark.
    const QString text = QByteArrayView(bytes).isValidUtf8() ? utf8Text(std::string_view(bytes.constData(), std::size_t(bytes.size())))
                                                             : QString::fromLatin1(bytes);
    qsizetype lines = 0;
    for (const char* at = bytes.constData(), *end = at + bytes.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)))); ++at)
        ++lines;
    return Reader(text, delimiter, lines).read();
}

} // namespace patient_import
