// Reading delimited text files into an import table: encodings, delimiter guess, quoting, and the shape
// rules of the table (blank rows, header count, row width).
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <csv.h>

#include "app/data/services/patients/import/delimited_text_reader.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "platform/values/utf8_text.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// The rows as libcsv reads the same bytes in its lenient mode, each cell decoded on its own: what the
// import read before it had its own reader.
QList<QStringList> readWithLibcsv(QByteArray bytes)
{
    // State shared by the two libcsv callbacks: cells gather in row until the end of the row moves
    // them into rows.
    struct Sink {
        bool latin1 = false;
        QList<QStringList> rows;
        QStringList row;
    };
    // Just one mark is removed; a second one directly behind it stays as text of the first cell.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The pairs must go first: replacing single carriage returns first would turn each CR LF into
    // two line feeds. Line ends inside quotes change as well, which is why a quoted cell holds a
    // plain line feed.
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    const QByteArray firstLine = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
    const qsizetype semicolons = firstLine.count(';'), tabs = firstLine.count('\t'), commas = firstLine.count(',');
    // The most frequent candidate wins. A tie goes to the semicolon first, then to the tab:
    // "a;b\tc" has one of each and is split at the semicolon. Without semicolons or tabs it is the
    // comma, even if the line has none.
    const unsigned char delimiter = semicolons > 0 && semicolons >= tabs && semicolons >= commas ? ';'
                                    : tabs > 0 && tabs >= commas                                  ? '\t'
                                                                                                  : ',';
    Sink sink;
    // The encoding is settled once for all bytes, so a single invalid byte makes every cell
    // Latin-1, including those that would be valid UTF-8 on their own.
    sink.latin1 = !QByteArrayView(bytes).isValidUtf8();
    // Neither callback captures anything, since libcsv takes plain function pointers; the sink
    // reaches them through the last argument.
    const auto onField = [](void* data, size_t length, void* target) {
        auto& s = *static_cast<Sink*>(target);
        const char* text = static_cast<const char*>(data);
        s.row.append(s.latin1 ? QString::fromLatin1(text, qsizetype(length)) : utf8Text(std::string_view(text, length)));
    };
    const auto onRow = [](int, void* target) {
        auto& s = *static_cast<Sink*>(target);
        s.rows.append(std::move(s.row));
        // A moved-from list has no promised content, so the next row starts from a new one.
        s.row = QStringList();
    };
    csv_parser parser;
    // Without option flags libcsv accepts irregular quotes instead of stopping at them, and
    // reports no row for an empty line.
    csv_init(&parser, 0);
    csv_set_delim(&parser, delimiter);
    // With tabs as the delimiter only the space may count as blank, so a tab ends a cell and is
    // not skipped as padding.
    if (delimiter == '\t')
        csv_set_space_func(&parser, [](unsigned char c) { return int(c == CSV_SPACE); });
    csv_parse(&parser, bytes.constData(), size_t(bytes.size()), onField, onRow, &sink);
    // Hands out the last cell and row when the text does not end in a line break or a quote is
    // still open, so it needs the callbacks again and must come before csv_free.
    csv_fini(&parser, onField, onRow, &sink);
    csv_free(&parser);
    return sink.rows;
}

// Uses the service's entry point, so encoding, delimiter guess, quoting and table rules are tested
// together.
std::optional<PatientImportTable> parse(const QByteArray& bytes, const QString& fileName = u"liste.csv"_s)
{
    return PatientImportService::parseBytes(bytes, fileName);
}

} // namespace

TEST(PatientImportText, TheThreeFixtureFilesGiveTheSameTable)
{
    const QStringList headers = {u"Anrede"_s, u"Vorname"_s, u"Nachname"_s, u"Geburtsdatum"_s, u"Straße"_s,
                                 u"PLZ"_s, u"Ort"_s, u"Telefon"_s, u"Bemerkung"_s};
    // Cells stay text as written: 04109 keeps its leading zero and both date styles remain
    // untouched. QString() equals an empty string in Qt, so it stands for an empty cell here.
    const QList<QStringList> rows = {
        {u"Frau"_s, u"Anna Lena"_s, u"Müller"_s, u"01.02.1985"_s, u"Hauptstraße 12a"_s, u"12345"_s, u"Köln"_s,
         u"0221 123456"_s, u"Knie links, Übungen"_s},
        {u"Herr"_s, u"Jürgen"_s, u"Weiß"_s, u"1970-11-30"_s, u"Am Markt, 3/1"_s, u"04109"_s, u"Leipzig"_s, QString(),
         u"sagt \"Grüß Gott\""_s},
        {QString(), u"Özlem"_s, u"Çelik"_s, QString(), QString(), QString(), u"Görlitz"_s, QString(), QString()},
    };
    // UTF-8 with byte-order mark and commas; Latin-1 with semicolons and CR LF; UTF-8 with tabs.
    for (const char* name : {"patients_utf8_bom.csv", "patients_latin1.csv", "patients.tsv"}) {
        SCOPED_TRACE(name);
        const QString fileName = QString::fromLatin1(name);
        const std::optional<PatientImportTable> table =
            parse(lumrik::test::readFixtureBytes(u"patient_import/"_s + fileName), fileName);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->fileName, fileName);
        EXPECT_EQ(table->headers, headers);
        EXPECT_EQ(table->rows, rows);
    }
}

TEST(PatientImportText, DelimiterIsGuessedFromTheFirstLine)
{
    struct Case {
        const char* name;
        QByteArray text;
        QStringList headers;
    };
    // Each text has a filled row below its first line, because a header alone gives no table.
    const Case cases[] = {
        {"2 semicolons, 3 commas: comma", "a;b;c,d,e,f\n1;2;3,4,5,6\n", {u"a;b;c"_s, u"d"_s, u"e"_s, u"f"_s}},
        {"3 semicolons, 3 commas: semicolon", "a,b;c,d;e,f;g\n1\n", {u"a,b"_s, u"c,d"_s, u"e,f"_s, u"g"_s}},
        {"semicolons and as many tabs: semicolon", "a;b\tc\n1\n", {u"a"_s, u"b\tc"_s}},
        {"tabs only", "a b\tc\td\n1\n", {u"a b"_s, u"c"_s, u"d"_s}},
        {"tabs beat fewer commas", "a,b\tc\td\n1\n", {u"a,b"_s, u"c"_s, u"d"_s}},
        {"none: comma, one column", "Name\nMüller; Anna\n", {u"Name"_s}},
        // Only the first line counts.
        {"later lines ignored", "a,b\n1;2;3;4\n", {u"a"_s, u"b"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parse(c.text);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->headers, c.headers);
    }
}

TEST(PatientImportText, QuotedFieldsAndIrregularQuoting)
{
    struct Case {
        const char* name;
        QByteArray text;
        QStringList row;
    };
    // In "ab"cd,x the letter after the closing quote makes that quote part of the text, and the
    // cell runs on through comma and line break to the end of the file. Trimming takes off the
    // line break, leaving ab"cd,x, and the missing second cell is padded. The quote left open ends
    // the same way.
    const Case cases[] = {
        {"doubled quote, delimiter and line break in one cell", "a,b\n\"er sagt \"\"ja\"\", dann\r\nnein\",x\n",
         {u"er sagt \"ja\", dann\nnein"_s, u"x"_s}},
        {"lone carriage return inside quotes", "a,b\n\"1\r2\",x\n", {u"1\n2"_s, u"x"_s}},
        {"quote inside an unquoted cell", "a,b\n5\" Zoll,x\n", {u"5\" Zoll"_s, u"x"_s}},
        {"text after a closing quote keeps the cell open", "a,b\n\"ab\"cd,x\n", {u"ab\"cd,x"_s, QString()}},
        {"quoted blanks kept until trimming", "a,b\n\"  Anna \",\" x\"\n", {u"Anna"_s, u"x"_s}},
        {"quote left open to the end", "a,b\n\"offen,x\n", {u"offen,x"_s, QString()}},
        {"empty cells between tabs", "a\tb\tc\n\t\tz\n", {QString(), QString(), u"z"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parse(c.text);
        ASSERT_TRUE(table.has_value());
        // Stops here on a wrong count, since front() needs a row. It also shows that a line break
        // inside quotes does not start a new one.
        ASSERT_EQ(table->rows.size(), 1);
        EXPECT_EQ(table->rows.front(), c.row);
    }
}

// Lists put together from the pieces that matter to the reading rules (quotes, delimiters, blanks, line
// ends, a byte order mark, UTF-8 and Latin-1 letters) read as libcsv reads them.
TEST(PatientImportText, EveryShapeOfQuotingReadsAsLibcsvReadsIt)
{
    // The single quote and the blank are listed twice, so each is drawn twice as often as another
    // piece. The lone \xE9 turns the whole input into Latin-1 unless the bytes around it complete
    // a UTF-8 character.
    const QByteArray pieces[] = {"\"", "\"", ",", ";", "\t", " ", " ", "\n", "\r", "\r\n", "a", "Zoll",
                                 "\xC3\xBC", "\xE9", "\"\"", "\xEF\xBB\xBF", ",,", "\n\n"};
    // The fixed start value gives the same 5000 inputs on each run, so a failure can be repeated.
    // The unsigned arithmetic wraps by definition.
    std::uint32_t state = 4711;
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes;
        state = state * 1664525u + 1013904223u;
        // One to 24 pieces. The upper bits are used here and below because the lowest bits of such
        // a generator repeat in short cycles.
        const int length = int((state >> 20) % 24) + 1;
        for (int i = 0; i < length; ++i) {
            state = state * 1664525u + 1013904223u;
            bytes += pieces[(state >> 16) % std::size(pieces)];
        }
        // Compares the raw rows, before trimming, padding and dropping of blank rows could hide a
        // difference.
        ASSERT_EQ(patient_import::readDelimitedRows(bytes), readWithLibcsv(bytes)) << bytes.toStdString();
    }
}

TEST(PatientImportText, TableShapeRules)
{
    // The two headers lie on either side of the limit: 101 columns are refused and 100 are
    // accepted.
    QByteArray wideHeader;
    for (int i = 1; i <= 101; ++i)
        wideHeader += "H" + QByteArray::number(i) + (i < 101 ? "," : "\n");
    QByteArray fullHeader;
    for (int i = 1; i <= 100; ++i)
        fullHeader += "H" + QByteArray::number(i) + (i < 100 ? "," : "\n");

    struct Case {
        const char* name;
        QByteArray text;
        std::optional<QStringList> headers; // none: no table
        QList<QStringList> rows;
    };
    // One row more than the cell limit allows under the full header: a few hundred kilobytes of text.
    QByteArray tooManyRows = fullHeader;
    // The <= writes one row more than fits. With a limit of 1000, for example, it would write 11
    // rows of one cell, which padding to 100 columns turns into 1100 cells.
    for (qint64 i = 0; i <= PatientImportService::kMaxTableCells / 100; ++i)
        tooManyRows += "1\n";

    // In headers, nullopt expects no table, while an empty list marks the case with 100 columns,
    // which is checked separately.
    const Case cases[] = {
        {"more cells than the limit once padded", tooManyRows, std::nullopt, {}},
        {"header and only blank rows", "Vorname,Nachname\n , \n\n,\n   \n", std::nullopt, {}},
        {"header only", "Vorname,Nachname\n", std::nullopt, {}},
        {"empty file", "", std::nullopt, {}},
        {"byte-order mark only", "\xEF\xBB\xBF", std::nullopt, {}},
        {"101 headers", wideHeader + "1\n", std::nullopt, {}},
        {"100 headers", fullHeader + "1\n", QStringList(), {}}, // checked below
        {"no header left after trailing empties", " , ,\nAnna,Müller\n", std::nullopt, {}},
        {"blank rows before the header and between rows are dropped",
         "\n , \nVorname,Nachname\n\n,\nAnna,Müller\n",
         QStringList{u"Vorname"_s, u"Nachname"_s},
         {{u"Anna"_s, u"Müller"_s}}},
        {"trailing empty headers removed, short rows padded, long rows cut, cells trimmed",
         " Vorname , Nachname ,,\n  Anna  \nBen,Roth,x,y,z\n",
         QStringList{u"Vorname"_s, u"Nachname"_s},
         {{u"Anna"_s, QString()}, {u"Ben"_s, u"Roth"_s}}},
        {"an empty header inside stays", "Vorname,,Nachname\nAnna,?,Müller\n",
         QStringList{u"Vorname"_s, QString(), u"Nachname"_s},
         {{u"Anna"_s, u"?"_s, u"Müller"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parse(c.text);
        // After this both are set or neither is, so once the continue is passed, c.headers can be
        // read too.
        ASSERT_EQ(table.has_value(), c.headers.has_value());
        if (!table)
            continue;
        if (c.headers->isEmpty()) { // the 100 headers case: the one data cell padded to full width
            QStringList row(100);
            row[0] = u"1"_s;
            EXPECT_EQ(table->headers.size(), 100);
            EXPECT_EQ(table->rows, QList<QStringList>{row});
            continue;
        }
        EXPECT_EQ(table->headers, *c.headers);
        EXPECT_EQ(table->rows, c.rows);
    }
}

// The whole file is UTF-8 only when a strict decoder takes every byte of it; one stray byte anywhere makes
// all of it Latin-1.
TEST(PatientImportText, StrictUtf8OrElseLatin1)
{
    // Far beyond any piece a reader might check at a time.
    const QByteArray longAsciiStart = "Name\n" + QByteArray(200'000, 'a') + "\n";
    struct Case {
        const char* name;
        QByteArray text;
        QString lastCell;
    };
    // In Latin-1 each byte becomes the character of the same number, so the overlong pair C0 AF
    // reads as two characters, À and ¯. A hex escape takes in all hex digits that follow, so a
    // letter from a to f must not stand directly behind one in these literals.
    const Case cases[] = {
        {"umlauts in UTF-8", "Name\nMüller\n", u"Müller"_s},
        {"a four-byte character", "Name\nA\xF0\x9F\x98\x80\n", u"A\U0001F600"_s},
        {"Latin-1 umlaut", "Name\nM\xFCller\n", u"Müller"_s},
        {"overlong form", "Name\n\xC0\xAF\n", u"À¯"_s},
        {"encoded surrogate", "Name\n\xED\xA0\x80\n", u"í\u00A0\u0080"_s},
        {"beyond U+10FFFF", "Name\n\xF4\x90\x80\x80\n", u"ô\u0090\u0080\u0080"_s},
        {"lone continuation byte", "Name\nx\x80y\n", u"x\u0080y"_s},
        {"cut off at the end", "Name\nM\xC3", u"MÃ"_s},
        {"a Latin-1 byte far into the file", longAsciiStart + "\xE9t\xE9\n", u"été"_s},
        {"UTF-8 far into the file", longAsciiStart + "été\n", u"été"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parse(c.text);
        ASSERT_TRUE(table.has_value());
        // The last row is checked because the long cases have a row of 200,000 letters before it.
        EXPECT_EQ(table->rows.back().front(), c.lastCell);
    }
}

// Only the file's first three bytes can be a byte-order mark; U+FEFF at the start of a cell is text.
TEST(PatientImportText, AByteOrderMarkOnlyAtTheStartOfTheFile)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        QByteArray text;
        QStringList headers;
        QStringList row;
    };
    // Trimming does not remove U+FEFF, so a mark that counts as text stays visible in the cell. In
    // the last case the first mark is dropped and the second remains in front of Name.
    const Case cases[] = {
        {"the file's mark dropped", bom + "Name;Ort\nAnna;Köln\n", {u"Name"_s, u"Ort"_s}, {u"Anna"_s, u"Köln"_s}},
        {"a cell that begins with U+FEFF keeps it", "Name;Ort\n" + bom + "Anna;" + bom + "Köln\n",
         {u"Name"_s, u"Ort"_s}, {u"\uFEFFAnna"_s, u"\uFEFFKöln"_s}},
        {"a mark behind the file's own one is text", bom + bom + "Name;Ort\nAnna;Köln\n",
         {u"\uFEFFName"_s, u"Ort"_s}, {u"Anna"_s, u"Köln"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parse(c.text);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->headers, c.headers);
        EXPECT_EQ(table->rows, QList<QStringList>{c.row});
    }
}
