// Reading XLSX workbooks into an import table: cell texts by type and style, cell placement, the choice
// of the worksheet, and broken or crafted archives, which give no table and never throw.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/data/services/patients/import/patient_import_service.h"
#include "app/data/services/patients/import/workbook_reader.h"
#include "app/data/services/patients/import/zip_archive.h"
#include "tests/app/patients/import/zip_test_archive.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using patient_import_test::fixtureParts;
using patient_import_test::StreamedPart;
using patient_import_test::zipArchive;

namespace {

// Most cases store their rows under this entry name, which the reader prefers even when another
// worksheet's name sorts first, as WorksheetChoice shows.
const QString kSheet1 = u"xl/worksheets/sheet1.xml"_s;

// Puts the given row markup into a minimal worksheet part. The rows go in verbatim, so a caller
// can hand over odd cells, but they must be well-formed XML unless the case is about broken input.
QByteArray sheet(const QByteArray& rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
           + rows + "</sheetData></worksheet>";
}

// An inline string carries its own text, so a sheet built from these cells needs no shared strings
// part. The text is not escaped: a "<" or "&" in it would break the XML.
QByteArray inlineCell(const char* reference, const QByteArray& text)
{
    return "<c r=\"" + QByteArray(reference) + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A header row "A", "B", "C" in row 1.
const QByteArray kHeaderRow = "<row r=\"1\">" + inlineCell("A1", "A") + inlineCell("B1", "B") + inlineCell("C1", "C") + "</row>";

// A cell's s attribute is a zero-based index into cellXfs, not a format id: s="1" leads to 164 and
// so to "dd/mm/yy", s="3" to the built-in 22, s="4" to the entry without an id, s="5" to "[h]:mm".
// The "d" in "[Red]0.00" stands inside brackets and must not turn s="2" into a date. With six
// entries, s="9" is unknown.
const QByteArray kStyles = R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="dd/mm/yy"/>
<numFmt numFmtId="165" formatCode="[Red]0.00"/><numFmt numFmtId="166" formatCode="[h]:mm"/></numFmts>
<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/><xf/><xf numFmtId="166"/></cellXfs></styleSheet>)";
// Index 0 is "eins"; index 1 is "zwei", joined from two rich-text runs. Index 2 is therefore the
// first one out of range.
const QByteArray kSharedStrings = R"(<sst><si><t>eins</t></si><si><r><t>zw</t></r><r><t>ei</t></r></si></sst>)";

// Goes through the service's entry point instead of the reader alone, so the cases also cover how
// rows are split into headers and data and fitted to the header width.
std::optional<PatientImportTable> parseWorkbook(const std::map<QString, QByteArray>& parts,
                                                const QString& fileName = u"liste.xlsx"_s)
{
    return PatientImportService::parseBytes(zipArchive(parts), fileName);
}

// The fixture is kept as separate XML parts and zipped on each call; BrokenFilesGiveNoTable cuts
// the resulting bytes.
QByteArray fixtureWorkbook()
{
    return zipArchive(fixtureParts(u"patient_import/patients_xlsx"_s));
}

} // namespace

// The fixture's cell types, read in every time zone: serial numbers are calendar days, not hours.
TEST(PatientImportWorkbookTz, FixtureWorkbookReadsAsTheUserSeesIt)
{
    // The upper-case extension is deliberate: the file type must be recognised whatever the case
    // of the name.
    const std::optional<PatientImportTable> table =
        PatientImportService::parseBytes(fixtureWorkbook(), u"Patienten.XLSX"_s);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->headers,
              (QStringList{u"Vorname"_s, u"Nachname"_s, u"Geburtsdatum"_s, u"PLZ"_s, u"Aktiv"_s, u"Kommentar"_s}));
    // Rich-text runs joined, inline strings, a date-styled serial (custom and built-in format), a postal code
    // without decimals, booleans, a formula's text; the blank row between is dropped.
    EXPECT_EQ(table->rows,
              (QList<QStringList>{
                  {u"Anna"_s, u"Müller"_s, u"1985-02-01"_s, u"12345"_s, u"ja"_s, u"ok"_s},
                  {u"Jürgen"_s, u"Weiß"_s, u"1970-11-30"_s, u"4109"_s, u"nein"_s, u"2.5"_s},
              }));

    // Closes the circle: the ISO text the reader made from a serial number must parse back to the
    // same local calendar day. The service gets null for its first two arguments, as parseDate is
    // the one method called on it here.
    FakeClock clock;
    const PatientImportService service(nullptr, nullptr, clock);
    EXPECT_EQ(service.parseDate(table->rows.front().at(2)), DateTime::local(1985, 2, 1));
}

// Every data row sits under the three headers A, B and C, so the expected row has three texts
// however many cells the XML holds. Missing cells are filled up and surplus ones cut: in the case
// with "C2" and "7", the second cell is appended as a fourth and falls away.
TEST(PatientImportWorkbook, CellTextsAndPlacement)
{
    struct Case {
        const char* name;
        QByteArray dataRow;
        // QString() stands for an empty cell. Qt treats a null and an empty string as equal, so
        // the comparison does not tell them apart.
        QStringList want;
    };
    // Date serials count days from 1899-12-30: 1 gives 1899-12-31, 2 gives 1900-01-01 and 31079
    // gives 1985-02-01; 31079.99 is the same day because the fraction is dropped. Zero and
    // negative serials stay numbers even with a date style. For placement, a reference can move a
    // cell to the right but not back: after "B2" the row is two cells long, so "A2" lands in the
    // third column.
    const Case cases[] = {
        {"cells A and C: empty second cell", R"(<row><c r="A2" t="s"><v>0</v></c><c r="C2" t="s"><v>1</v></c></row>)",
         {u"eins"_s, QString(), u"zwei"_s}},
        {"lower-case references", R"(<row><c r="b2" t="str"><v>x</v></c></row>)", {QString(), u"x"_s, QString()}},
        {"without reference appended", R"(<row><c t="str"><v>x</v></c><c t="str"><v>y</v></c></row>)",
         {u"x"_s, u"y"_s, QString()}},
        {"reference without letters appended", R"(<row><c r="C2" t="str"><v>x</v></c><c r="7" t="str"><v>y</v></c></row>)",
         {QString(), QString(), u"x"_s}},
        {"a reference left of the row's end appends", R"(<row><c r="B2" t="str"><v>x</v></c><c r="A2" t="str"><v>y</v></c></row>)",
         {QString(), u"x"_s, u"y"_s}},
        {"shared string index out of range or not a number",
         R"(<row><c t="s"><v>2</v></c><c t="s"><v>x</v></c><c t="s"><v>1</v></c></row>)", {QString(), QString(), u"zwei"_s}},
        {"booleans", R"(<row><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c t="b"><v>true</v></c></row>)",
         {u"ja"_s, u"nein"_s, u"nein"_s}},
        {"error and formula texts as they stand",
         R"(<row><c t="e"><v>#DIV/0!</v></c><c t="str"><f>A1</f><v>12.0</v></c><c t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)",
         {u"#DIV/0!"_s, u"12.0"_s, u"ab"_s}},
        {"numbers without a date style",
         R"(<row><c><v>12345.0</v></c><c s="2"><v>31079</v></c><c><v>0.25</v></c></row>)",
         {u"12345"_s, u"31079"_s, u"0.25"_s}},
        {"exponent and sign", R"(<row><c><v>1E3</v></c><c><v>-7</v></c><c><v>abc</v></c></row>)",
         {u"1000"_s, u"-7"_s, u"abc"_s}},
        // Beyond 15 digits a double no longer holds every whole number: the text is what the double reads.
        {"leading zeros, 15 and 17 digits",
         R"(<row><c><v>007</v></c><c><v>123456789012345</v></c><c><v>12345678901234567</v></c></row>)",
         {u"7"_s, u"123456789012345"_s, u"12345678901234568"_s}},
        // "[h]:mm" keeps its "m" once the bracketed part is gone, so it counts as a date format.
        {"date styles: custom day format with the fraction dropped, built-in 22, bracketed hours",
         R"(<row><c s="1"><v>31079.99</v></c><c s="3"><v>1</v></c><c s="5"><v>2</v></c></row>)",
         {u"1985-02-01"_s, u"1899-12-31"_s, u"1900-01-01"_s}},
        {"date style on zero, a negative or an unknown style",
         R"(<row><c s="1"><v>0</v></c><c s="1"><v>-3</v></c><c s="9"><v>31079</v></c></row>)",
         {u"0"_s, u"-3"_s, u"31079"_s}},
        {"an xf without numFmtId is no date", R"(<row><c s="4"><v>31079</v></c></row>)", {u"31079"_s, QString(), QString()}},
        {"only the first v counts", R"(<row><c t="str"><v>a</v><v>b</v></c></row>)", {u"a"_s, QString(), QString()}},
    };
    for (const Case& c : cases) {
        // All cases share the same assertions, so the case name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        // Styles and shared strings go into every workbook, so a case can refer to them by index
        // without building its own parts.
        const std::optional<PatientImportTable> table = parseWorkbook(
            {{kSheet1, sheet(kHeaderRow + c.dataRow)}, {u"xl/styles.xml"_s, kStyles}, {u"xl/sharedStrings.xml"_s, kSharedStrings}});
        ASSERT_TRUE(table.has_value());
        // The header row is not counted among the rows. The check also guards the front() call
        // below, which needs a non-empty list.
        ASSERT_EQ(table->rows.size(), 1);
        EXPECT_EQ(table->rows.front(), c.want);
    }
}

TEST(PatientImportWorkbook, WorksheetChoice)
{
    // Two rows, as the first becomes the header. The text in A2 then reveals which worksheet was
    // read.
    auto sheetNamed = [](const char* text) {
        return sheet("<row>" + inlineCell("A1", "Kopf") + "</row><row>" + inlineCell("A2", text) + "</row>");
    };
    struct Case {
        const char* name;
        std::map<QString, QByteArray> parts;
        // No value means that the workbook must give no table at all.
        std::optional<QString> firstCell;
    };
    // Names are compared as text, not by number: "sheet10.xml" comes before "sheet2.xml" because
    // "1" sorts before "2". In the third case two entries end in sheet1.xml or contain it, yet lie
    // outside the worksheets folder itself, so sheet3 is taken.
    const Case cases[] = {
        {"sheet2 and sheet10: by name, sheet10",
         {{u"xl/worksheets/sheet2.xml"_s, sheetNamed("zwei")}, {u"xl/worksheets/sheet10.xml"_s, sheetNamed("zehn")}},
         u"zehn"_s},
        {"sheet1 before a sheet that sorts first",
         {{u"xl/worksheets/sheet0.xml"_s, sheetNamed("null")}, {kSheet1, sheetNamed("eins")}},
         u"eins"_s},
        {"other entries are no worksheets",
         {{u"xl/worksheets/_rels/sheet1.xml.rels"_s, sheetNamed("rels")},
          {u"xl/worksheets/sheet3.xml"_s, sheetNamed("drei")},
          {u"xl/chartsheets/sheet1.xml"_s, sheetNamed("chart")}},
         u"drei"_s},
        {"no worksheet", {{u"xl/workbook.xml"_s, "<workbook/>"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parseWorkbook(c.parts);
        // Table and expectation must be present or absent together, which makes it valid to
        // dereference firstCell in the branch below.
        ASSERT_EQ(table.has_value(), c.firstCell.has_value());
        if (table) {
            EXPECT_EQ(table->rows, QList<QStringList>{{*c.firstCell}});
        }
    }
}

TEST(PatientImportWorkbook, BrokenFilesGiveNoTable)
{
    // A ZIP's directory stands at the end of the file, so even the loss of the last byte damages
    // the record a reader starts from.
    const QByteArray workbook = fixtureWorkbook();
    // A sheet that reads well on its own. In the shared strings case the failure can therefore
    // come from the oversized part alone, although no cell here refers to a shared string.
    const QByteArray twoRows = sheet(kHeaderRow + R"(<row><c t="str"><v>x</v></c></row>)");
    // Inflates to 96 MiB: far past the part limit, though the archive is small.
    const StreamedPart bomb{R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>)", qint64(96) << 20, 'a',
                            "</t></is></c></row></sheetData></worksheet>"};
    const QByteArray bombArchive = zipArchive({}, {{kSheet1, bomb}});
    // Proves that the archive itself stays under 1 MiB, so the refusal below is about the inflated
    // size and not the size of the file.
    ASSERT_LT(bombArchive.size(), 1 << 20);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The CSV text under an .xlsx name must not be read as CSV instead. The sheet cut by 20 bytes
    // loses most of its 24 bytes of closing tags, while its rows are still complete: rows already
    // read must not be returned when the XML ends early.
    const Case cases[] = {
        {"truncated copy of the workbook", workbook.first(workbook.size() / 2)},
        {"workbook missing its last byte", workbook.first(workbook.size() - 1)},
        {"not a ZIP at all", "Vorname,Nachname\nAnna,Müller\n"},
        {"empty file", QByteArray()},
        {"sheet that is not XML", zipArchive({{kSheet1, "Vorname,Nachname\nAnna,Müller\n"}})},
        {"sheet cut off in the middle", zipArchive({{kSheet1, twoRows.first(twoRows.size() - 20)}})},
        {"sheet inflating past the limit", bombArchive},
        {"shared strings inflating past the limit",
         zipArchive({{kSheet1, twoRows}}, {{u"xl/sharedStrings.xml"_s, StreamedPart{"<sst><si><t>", qint64(65) << 20, 'b', "</t></si></sst>"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the macro, which wraps its statement in a block of its own, so that the
        // result can be checked afterwards.
        std::optional<PatientImportTable> table;
        ASSERT_NO_THROW(table = PatientImportService::parseBytes(c.bytes, u"liste.xlsx"_s));
        EXPECT_FALSE(table.has_value());
    }
}

TEST(PatientImportWorkbook, UnreadableSharedStringsOrStylesLeaveTheSheetReadable)
{
    // One cell for each dependency: the first needs the shared strings, the second the styles, the
    // third neither.
    const QByteArray rows = sheet(kHeaderRow + R"(<row><c t="s"><v>0</v></c><c s="1"><v>31079</v></c><c t="str"><v>x</v></c></row>)");
    struct Case {
        const char* name;
        std::map<QString, QByteArray> parts;
        QStringList want;
    };
    // Without shared strings the first cell becomes empty, and without styles the second keeps its
    // plain number 31079. In the broken case "eins" is complete before the XML ends early, yet it
    // is not used: a shared strings part counts as a whole or not at all. Contrast this with a
    // part past the size limit, which costs the whole table in BrokenFilesGiveNoTable.
    const Case cases[] = {
        {"both readable",
         {{kSheet1, rows}, {u"xl/sharedStrings.xml"_s, kSharedStrings}, {u"xl/styles.xml"_s, kStyles}},
         {u"eins"_s, u"1985-02-01"_s, u"x"_s}},
        {"both missing", {{kSheet1, rows}}, {QString(), u"31079"_s, u"x"_s}},
        {"both broken",
         {{kSheet1, rows}, {u"xl/sharedStrings.xml"_s, "<sst><si><t>eins</t></si>"}, {u"xl/styles.xml"_s, "{}"}},
         {QString(), u"31079"_s, u"x"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parseWorkbook(c.parts);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->rows, QList<QStringList>{c.want});
    }
}

// Cells far right of the 100th column only decide whether a row is blank and whether the header row is
// too wide; a reference such as "XFD1" must not make a row of 16 384 cells.
TEST(PatientImportWorkbook, CellsFarRight)
{
    struct Case {
        const char* name;
        QByteArray rows;
        std::optional<QList<QStringList>> want; // none: no table
        // Not compared in the cases without a table, which leave it at 0.
        int headerCount = 0;
    };
    const QByteArray twoHeaders = inlineCell("A1", "Vorname") + inlineCell("B1", "Nachname");
    // Column letters are digits in base 26 with A as 1: CV is 3 * 26 + 22 = 100, CW is 101 and XFD
    // is 16384. A header may therefore reach CV but not CW, unless the far cell is blank. The long
    // run of Z names a column too large for a 64-bit integer, and still has to count as far right.
    // The empty list in the CV case means that its rows are not compared, just the header count.
    const Case cases[] = {
        {"header reaching column 101", "<row>" + twoHeaders + inlineCell("CW1", "x") + "</row><row>" + inlineCell("A2", "Anna") + "</row>",
         std::nullopt},
        {"header reaching the last column", "<row>" + twoHeaders + inlineCell("XFD1", "x") + "</row><row>" + inlineCell("A2", "Anna") + "</row>",
         std::nullopt},
        {"header reaching column 100", "<row>" + twoHeaders + inlineCell("CV1", "x") + "</row><row>" + inlineCell("A2", "Anna") + "</row>",
         QList<QStringList>{}, 100},
        {"blank cells far right of the header", "<row>" + twoHeaders + inlineCell("XFD1", " ") + "</row><row>" + inlineCell("A2", "Anna") + "</row>",
         QList<QStringList>{{u"Anna"_s, QString()}}, 2},
        {"a data row with content only far right stays, cut to the headers",
         "<row>" + twoHeaders + "</row><row>" + inlineCell("XFD2", "x") + "</row><row>" + inlineCell("ZZZZZZZZZZZZZZZ3", "y") + "</row>",
         QList<QStringList>{{QString(), QString()}, {QString(), QString()}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatientImportTable> table = parseWorkbook({{kSheet1, sheet(c.rows)}});
        ASSERT_EQ(table.has_value(), c.want.has_value());
        // The cases without a table are finished here; the checks below dereference it.
        if (!table)
            continue;
        EXPECT_EQ(table->headers.size(), c.headerCount);
        if (!c.want->isEmpty()) {
            EXPECT_EQ(table->rows, *c.want);
        }
    }
    // The reader's own rows stay narrow.
    const std::optional<QList<QStringList>> rows = patient_import::readWorkbookRows(
        zipArchive({{kSheet1, sheet("<row>" + inlineCell("A1", "a") + inlineCell("XFD1", "b") + "</row>")}}));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1);
    // The row ends at the last tracked column even though the cell belongs to column 16384.
    EXPECT_EQ(rows->front().size(), patient_import::kTrackedWorkbookColumns);
    // Text from beyond the tracked columns ends up in the last one, so later checks for blank rows
    // and wide headers still notice it.
    EXPECT_EQ(rows->front().back(), u"b"_s);
}

// An archive may declare a small size and inflate to much more: the bytes actually inflated are counted
// too, and reading stops one byte past the limit.
TEST(PatientImportWorkbook, InflatedBytesAreCountedWhateverTheArchiveDeclares)
{
    // The 20,000 characters make the real size far larger than both the 100 bytes declared below
    // and the limit of 1000.
    const QByteArray content = sheet(QByteArray("<row>") + inlineCell("A1", QByteArray(20'000, 'x')) + "</row>");
    QByteArray bytes = zipArchive({{kSheet1, content}});
    // Declare 100 bytes in the local header (offset 22) and the central directory entry (offset 24).
    auto declare = [&bytes](const QByteArray& signature, int offset) {
        // The archive holds one entry, so the first match of a signature is the header wanted.
        const qsizetype at = bytes.indexOf(signature);
        ASSERT_GE(at, 0);
        // ZIP stores sizes as four bytes with the lowest first, so this reads as 100. Replacing
        // four bytes by four keeps every other offset in the archive valid.
        const char declared[4] = {100, 0, 0, 0};
        bytes.replace(at + offset, 4, declared, 4);
    };
    declare(QByteArray("PK\x03\x04", 4), 22);
    declare(QByteArray("PK\x01\x02", 4), 24);

    const std::unique_ptr<patient_import::ZipArchive> archive = patient_import::ZipArchive::open(bytes);
    ASSERT_TRUE(archive);
    // 100 declared bytes are within the limit of 1000, so opening succeeds and the count during
    // reading has to catch the excess.
    const std::unique_ptr<patient_import::ZipEntryReader> entry = archive->openEntry(kSheet1, 1000);
    ASSERT_TRUE(entry) << "the declared size passes the first check";
    qint64 inflated = 0;
    // An empty chunk ends the loop whether the entry is finished or was stopped, which is why
    // exceededLimit() is asked afterwards.
    for (QByteArray chunk = entry->readChunk(); !chunk.isEmpty(); chunk = entry->readChunk())
        inflated += chunk.size();
    EXPECT_TRUE(entry->exceededLimit());
    // The byte that reveals the excess is not handed out: the chunks together stay within the
    // limit.
    EXPECT_LE(inflated, 1000);

    // The workbook reader must give up as well, and not return the rows it could read before the
    // stop.
    EXPECT_FALSE(patient_import::readWorkbookRows(bytes, 1000).has_value());
    // The honest archive is refused on its declaration alone.
    patient_import::ZipArchive::OpenFailure failure = patient_import::ZipArchive::OpenFailure::missing;
    EXPECT_FALSE(patient_import::ZipArchive::open(zipArchive({{kSheet1, content}}))->openEntry(kSheet1, 1000, &failure));
    // The variable starts as missing, so tooLarge here shows that openEntry has set the reason
    // itself.
    EXPECT_EQ(failure, patient_import::ZipArchive::OpenFailure::tooLarge);
}
