#include "app/data/services/patients/import/workbook_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include "app/data/services/patients/import/zip_archive.h"

// Decided: every part is pulled through QXmlStreamReader chunk by chunk as it inflates (no DOM, no whole
// part in memory), and the reader's default entity-expansion limit stays in force.

using namespace Qt::StringLiterals;

namespace patient_import {

namespace {

// Ends the reading of the whole workbook.
struct UnreadableWorkbook {};

const QString kFirstSheet = u"xl/worksheets/sheet1.xml"_s;
const QString kSharedStrings = u"xl/sharedStrings.xml"_s;
const QString kStyles = u"xl/styles.xml"_s;

// One part pulled through QXmlStreamReader as it inflates. The bytes are decoded here as UTF-8 with
// malformed sequences replaced (a part's own encoding declaration does not count), and handed on as text.
class PartReader {
public:
    explicit PartReader(std::unique_ptr<ZipEntryReader> entry) : entry_(std::move(entry)) {}

    bool atEnd() const { return xml_.atEnd(); }
    QXmlStreamReader::TokenType readNext()
    {
        QXmlStreamReader::TokenType token = xml_.readNext();
        while (token == QXmlStreamReader::Invalid && xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError
               && refill())
            token = xml_.readNext();
        return token;
    }
    const QXmlStreamReader& xml() const { return xml_; }

    // Whether the part was well-formed XML to its end and the entry intact (its CRC is checked once the
    // entry is read to its end). Inflating past the limit makes the workbook unreadable, whatever the part.
    bool finishedCleanly()
    {
        if (!xml_.hasError()) {
            while (!entry_->readChunk().isEmpty()) {
            }
        }
        if (entry_->exceededLimit())
            throw UnreadableWorkbook();
        return !xml_.hasError() && !entry_->failed();
    }

private:
    bool refill()
    {
        const QByteArray chunk = entry_->readChunk();
        if (chunk.isEmpty())
            return false;
        xml_.addData(decoder_.decode(chunk));
        return true;
    }

    std::unique_ptr<ZipEntryReader> entry_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QXmlStreamReader xml_;
};

// The part to parse; none when it is missing or cannot be opened. A part declaring more than the limit
// makes the workbook unreadable.
std::optional<PartReader> openPart(const ZipArchive& archive, const QString& name, qint64 limit)
{
    ZipArchive::OpenFailure failure = ZipArchive::OpenFailure::missing;
    std::unique_ptr<ZipEntryReader> entry = archive.openEntry(name, limit, &failure);
    if (!entry) {
        if (failure == ZipArchive::OpenFailure::tooLarge)
            throw UnreadableWorkbook();
        return std::nullopt;
    }
    return std::optional<PartReader>(std::in_place, std::move(entry));
}

// For each "si": the texts of all its "t" elements joined. Empty when the part is missing or unreadable.
QStringList readSharedStrings(const ZipArchive& archive, qint64 limit)
{
    std::optional<PartReader> part = openPart(archive, kSharedStrings, limit);
    if (!part)
        return {};
    const QXmlStreamReader& xml = part->xml();
    QStringList strings;
    QString current;
    bool inItem = false;
    int textDepth = 0;
    while (!part->atEnd()) {
        switch (part->readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"si" && !inItem) {
                inItem = true;
                current.clear();
            } else if (xml.name() == u"t" && inItem) {
                ++textDepth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == u"t" && textDepth > 0) {
                --textDepth;
            } else if (xml.name() == u"si" && inItem) {
                strings.append(current);
                inItem = false;
            }
            break;
        case QXmlStreamReader::Characters:
            if (textDepth > 0)
                current += xml.text();
            break;
        default:
            break;
        }
    }
    return part->finishedCleanly() ? strings : QStringList();
}

// A custom number format shows a date when its code, lower-cased and without bracketed sections
// (colours, locales, conditions), has a day, month or year letter and no digit placeholder.
// Written out rather than as a shared regular expression: workbooks are read on worker threads, possibly
// two at once, and Qt promises no more than reentrancy for its expression objects.
bool isDateFormatCode(const QString& formatCode)
{
    const QString lower = formatCode.toLower();
    QString code;
    code.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower.at(i) == u'[') {
            // A bracket without its closing one stays, as does everything after it.
            const qsizetype close = lower.indexOf(u']', i + 1);
            if (close >= 0) {
                i = close;
                continue;
            }
        }
        code += lower.at(i);
    }
    const bool hasDatePart = code.contains(u'd') || code.contains(u'm') || code.contains(u'y');
    return hasDatePart && !code.contains(u'#') && !code.contains(u"0."_s);
}

bool isBuiltInDateFormat(int id)
{
    return id == 14 || id == 15 || id == 16 || id == 17 || id == 22;
}

// One flag per "xf" of the first "cellXfs": whether its number format shows a date. Empty when the part
// is missing or unreadable.
QList<bool> readDateStyles(const ZipArchive& archive, qint64 limit)
{
    std::optional<PartReader> part = openPart(archive, kStyles, limit);
    if (!part)
        return {};
    const QXmlStreamReader& xml = part->xml();
    QSet<int> customDateFormats;
    QList<int> styleFormats; // numFmtId of each xf, in order
    int depth = 0;
    int cellXfsDepth = -1; // depth of the first cellXfs while inside it
    bool cellXfsSeen = false;
    while (!part->atEnd()) {
        switch (part->readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"numFmt") {
                bool isNumber = false;
                const int id = attributes.value(QLatin1StringView("numFmtId")).toInt(&isNumber);
                if (isNumber && isDateFormatCode(attributes.value(QLatin1StringView("formatCode")).toString()))
                    customDateFormats.insert(id);
            } else if (name == u"cellXfs" && !cellXfsSeen) {
                cellXfsSeen = true;
                cellXfsDepth = depth;
            } else if (name == u"xf" && cellXfsDepth >= 0 && depth == cellXfsDepth + 1) {
                bool isNumber = false;
                const int id = attributes.value(QLatin1StringView("numFmtId")).toInt(&isNumber);
                styleFormats.append(isNumber ? id : 0);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == cellXfsDepth)
                cellXfsDepth = -1;
            --depth;
            break;
        default:
            break;
        }
    }
    if (!part->finishedCleanly())
        return {};
    QList<bool> flags;
    flags.reserve(styleFormats.size());
    for (int id : styleFormats)
        flags.append(isBuiltInDateFormat(id) || customDateFormats.contains(id));
    return flags;
}

// The zero-based column of a cell reference ("C7" -> 2, "ab3" -> 27); none without a leading letter.
// Saturates far right of any column that matters.
std::optional<qint64> columnOf(QStringView reference)
{
    qint64 column = 0;
    qsizetype letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toLower().unicode();
        if (u < u'a' || u > u'z')
            break;
        column = std::min<qint64>(column * 26 + (u - u'a' + 1), qint64(1) << 40);
        ++letters;
    }
    if (letters == 0)
        return std::nullopt;
    return column - 1;
}

// "yyyy-MM-dd" of a date-styled serial number: 30 December 1899 plus its whole days, counted as calendar
// days. None for a serial far outside any calendar.
std::optional<QString> serialDateText(double serial)
{
    const double days = std::floor(serial);
    if (days > 3'000'000)
        return std::nullopt;
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (!date.isValid())
        return std::nullopt;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(text, length);
}

// The cell's type attribute "t"; every other value reads as a number.
enum class CellType { number, inlineString, sharedString, boolean, text };

CellType cellTypeOf(QStringView type)
{
    if (type == u"inlineStr")
        return CellType::inlineString;
    if (type == u"s")
        return CellType::sharedString;
    if (type == u"b")
        return CellType::boolean;
    if (type == u"str" || type == u"e")
        return CellType::text;
    return CellType::number;
}

// A cell's attributes are read as it starts, straight from the reader: no text of them is kept.
struct Cell {
    CellType type = CellType::number;
    std::optional<int> style;     // "s", when a number
    std::optional<qint64> column; // of the reference "r"
    QString inlineText;
    QString value; // of the first "v"
};

Cell cellOf(const QXmlStreamAttributes& attributes)
{
    Cell cell;
    bool typeSeen = false;
    bool styleSeen = false;
    bool referenceSeen = false;
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringView name = attribute.qualifiedName();
        if (name == u"t" && !typeSeen) {
            typeSeen = true;
            cell.type = cellTypeOf(attribute.value());
        } else if (name == u"s" && !styleSeen) {
            styleSeen = true;
            bool isStyle = false;
            const int style = attribute.value().toInt(&isStyle);
            if (isStyle)
                cell.style = style;
        } else if (name == u"r" && !referenceSeen) {
            referenceSeen = true;
            cell.column = columnOf(attribute.value());
        }
    }
    return cell;
}

// A whole number as spreadsheet programs write it ("12345"): at most 15 digits, no sign and no leading
// zero, so the text already is the number written without decimals, and a double holds it exactly.
bool isPlainWholeNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 15 || (text.size() > 1 && text.front() == u'0'))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isDateStyle(std::optional<int> style, const QList<bool>& dateStyles)
{
    return style && *style >= 0 && *style < dateStyles.size() && dateStyles.at(*style);
}

QString cellText(const Cell& cell, const QStringList& sharedStrings, const QList<bool>& dateStyles)
{
    switch (cell.type) {
    case CellType::inlineString:
        return cell.inlineText;
    case CellType::sharedString: {
        bool isIndex = false;
        const int index = cell.value.toInt(&isIndex);
        return isIndex && index >= 0 && index < sharedStrings.size() ? sharedStrings.at(index) : QString();
    }
    case CellType::boolean:
        return cell.value == u"1" ? u"ja"_s : u"nein"_s;
    case CellType::text:
        return cell.value;
    case CellType::number:
        break;
    }

    // Most numbers in a patient list are such plain ones (postal codes, house numbers, serials); they skip
    // the general conversion, which costs as much as reading the cell.
    if (isPlainWholeNumber(cell.value)) {
        const qint64 number = cell.value.toLongLong();
        if (number > 0 && isDateStyle(cell.style, dateStyles)) {
            if (const std::optional<QString> date = serialDateText(double(number)))
                return *date;
        }
        return cell.value;
    }
    bool isNumber = false;
    const double number = cell.value.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number))
        return cell.value;
    if (number > 0 && isDateStyle(cell.style, dateStyles)) {
        if (const std::optional<QString> date = serialDateText(number))
            return *date;
    }
    if (number == std::trunc(number)) {
        if (std::abs(number) < 9e18)
            return QString::number(qint64(number));
        return QString::number(number, 'f', 0);
    }
    return cell.value;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Pads the row up to the cell's column and appends the cell (see kTrackedWorkbookColumns).
void placeCell(QStringList& row, std::optional<qint64> column, QString text)
{
    const qint64 index = column ? std::max<qint64>(*column, row.size()) : row.size();
    if (index < kTrackedWorkbookColumns) {
        while (row.size() < index)
            row.append(QString());
        row.append(std::move(text));
        return;
    }
    if (isBlank(text))
        return;
    while (row.size() < kTrackedWorkbookColumns)
        row.append(QString());
    QString& last = row[kTrackedWorkbookColumns - 1];
    if (isBlank(last))
        last = std::move(text);
}

QList<QStringList> readSheetRows(const ZipArchive& archive, const QString& sheet, qint64 limit,
                                 const QStringList& sharedStrings, const QList<bool>& dateStyles)
{
    std::optional<PartReader> part = openPart(archive, sheet, limit);
    if (!part)
        throw UnreadableWorkbook();
    const QXmlStreamReader& xml = part->xml();
    QList<QStringList> rows;
    QStringList row;
    qsizetype width = 0; // of the previous row, to size the next one
    bool inRow = false;
    bool rowHasContent = false;
    std::optional<Cell> cell;
    int inlineDepth = 0; // "is" elements open in the cell
    int textDepth = 0;   // "t" elements open inside them
    bool inValue = false;
    bool valueSeen = false;
    while (!part->atEnd()) {
        switch (part->readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"row" && !inRow) {
                inRow = true;
                rowHasContent = false;
                row = QStringList();
                row.reserve(width);
            } else if (name == u"c" && inRow && !cell) {
                cell = cellOf(xml.attributes());
                inlineDepth = textDepth = 0;
                inValue = valueSeen = false;
            } else if (cell && name == u"is") {
                ++inlineDepth;
            } else if (cell && name == u"t" && inlineDepth > 0) {
                ++textDepth;
            } else if (cell && name == u"v" && !valueSeen && !inValue) {
                inValue = true;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (cell && name == u"v" && inValue) {
                inValue = false;
                valueSeen = true;
            } else if (cell && name == u"t" && textDepth > 0) {
                --textDepth;
            } else if (cell && name == u"is" && inlineDepth > 0) {
                --inlineDepth;
            } else if (cell && name == u"c") {
                QString text = cellText(*cell, sharedStrings, dateStyles);
                rowHasContent = rowHasContent || !isBlank(text);
                placeCell(row, cell->column, std::move(text));
                cell.reset();
            } else if (inRow && name == u"row") {
                width = row.size();
                if (rowHasContent)
                    rows.append(std::move(row));
                row = QStringList();
                inRow = false;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inValue)
                cell->value += xml.text();
            else if (textDepth > 0)
                cell->inlineText += xml.text();
            break;
        default:
            break;
        }
    }
    if (!part->finishedCleanly())
        throw UnreadableWorkbook();
    return rows;
}

} // namespace

std::optional<QList<QStringList>> readWorkbookRows(const QByteArray& bytes, qint64 partLimit)
{
    try {
        const std::unique_ptr<ZipArchive> archive = ZipArchive::open(bytes);
        if (!archive)
            return std::nullopt;
        QStringList sheets;
        for (const QString& name : archive->entryNames()) {
            if (name.startsWith(u"xl/worksheets/sheet"_s) && name.endsWith(u".xml"_s))
                sheets << name;
        }
        if (sheets.isEmpty())
            return std::nullopt;
        std::sort(sheets.begin(), sheets.end());
        const QString sheet = sheets.contains(kFirstSheet) ? kFirstSheet : sheets.front();
        const QStringList sharedStrings = readSharedStrings(*archive, partLimit);
        const QList<bool> dateStyles = readDateStyles(*archive, partLimit);
        return readSheetRows(*archive, sheet, partLimit, sharedStrings, dateStyles);
    } catch (...) {
        // Whatever stops the reading (a broken part, the size limit, memory) leaves no table.
        return std::nullopt;
    }
}

} // namespace patient_import
