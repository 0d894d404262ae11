/*
 * Finds the gzip stream in each card file, inflates it, decodes the XML text and collects the
 * wanted elements in one streaming pass, then merges what the two files gave. Each candidate
 * offset runs through all these steps; a failure moves on to the next offset, while a refusal ends
 * the file and the card. Log lines are gathered in the result on the way, and the `parse`
 * functions write them afterwards. The lists of wanted fields and the functions that read them out
 * must name the same elements, or a value stays absent.
 */
#include "app/data/services/devices/egk_vsd_parser.h"

#include <array>
#include <vector>

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <zlib.h>

#include "platform/log/dev_log.h"

namespace {

constexpr qsizetype kPersonalDataOffset = 2;
constexpr qsizetype kInsuranceDataOffset = 8;

// The offsets at which a gzip stream may start: the expected one first, then every other one in order.
std::vector<qsizetype> candidateOffsets(const QByteArray& bytes, qsizetype expectedOffset)
{
    const auto isMagicAt = [&bytes](qsizetype i) {
        // The bound is tested first, so an offset at or past the last byte is no match instead of
        // a read beyond the array.
        return i + 1 < bytes.size() && quint8(bytes[i]) == 0x1F && quint8(bytes[i + 1]) == 0x8B;
    };
    std::vector<qsizetype> offsets;
    // With magics at 2 and 40, an expected offset of 40 gives {40, 2}, and an expected offset of 8
    // gives {2, 40}.
    if (isMagicAt(expectedOffset))
        offsets.push_back(expectedOffset);
    // Two bytes can match by chance inside compressed data or the header; such an offset is
    // dropped later, when inflating from it fails.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        if (i != expectedOffset && isMagicAt(i))
            offsets.push_back(i);
    }
    return offsets;
}

// The first gzip member in `input`; what follows it (the files' zero padding) is ignored. Inflating stops
// as soon as the output passes kMaxDocumentBytes (`tooLarge`).
std::optional<QByteArray> gunzip(QByteArrayView input, QString* error, bool* tooLarge)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept only the gzip wrapper and check its trailer,
    // so a damaged member does not reach Z_STREAM_END.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        *error = QStringLiteral("zlib nicht bereit");
        return std::nullopt;
    }
    // The cast is for zlib's non-const input pointer; `inflate` reads the input and does not write
    // to it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    QByteArray out;
    std::array<char, 16384> chunk{};
    int status = Z_OK;
    // Z_OK means progress was made, so the loop goes on. It ends with Z_STREAM_END at the member's
    // end, or with an error, which includes Z_BUF_ERROR once no more progress is possible.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // `avail_out` is what `inflate` left unused, so only the filled part of the chunk is
        // taken: 16384 - 16000 gives 384 bytes.
        out.append(chunk.data(), qsizetype(chunk.size() - stream.avail_out));
        // Checked after every chunk, so `out` never grows past the limit by more than one chunk:
        // at most 262144 + 16384 = 278528 bytes, however much the stream would expand to.
        if (out.size() > EgkVsdParser::kMaxDocumentBytes) {
            *tooLarge = true;
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    if (status != Z_STREAM_END) {
        // Z_BUF_ERROR: all input used and the member not finished.
        *error = status == Z_BUF_ERROR ? QStringLiteral("Daten enden vor dem Ende des Datenstroms")
                 : stream.msg          ? QString::fromUtf8(stream.msg)
                                       : QStringLiteral("zlib-Fehler %1").arg(status);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// ISO-8859-15 is ISO-8859-1 but for these eight code points.
QString decodeLatin9(QByteArrayView bytes)
{
    // One byte gives exactly one QChar, so the loop fills every slot of the uninitialised string.
    // A case that wrote none or two would break this.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        switch (quint8(byte)) {
        case 0xA4: *out++ = QChar(0x20AC); break; // €
        case 0xA6: *out++ = QChar(0x0160); break; // Š
        case 0xA8: *out++ = QChar(0x0161); break; // š
        case 0xB4: *out++ = QChar(0x017D); break; // Ž
        case 0xB8: *out++ = QChar(0x017E); break; // ž
        case 0xBC: *out++ = QChar(0x0152); break; // Œ
        case 0xBD: *out++ = QChar(0x0153); break; // œ
        case 0xBE: *out++ = QChar(0x0178); break; // Ÿ
        // The other bytes equal their code points, for example 0xE4 is U+00E4 (ä).
        default: *out++ = QChar(quint8(byte)); break;
        }
    }
    return text;
}

// The encoding name of the XML declaration at the start of `bytes`, if there is one.
std::optional<QString> declaredEncoding(QByteArrayView bytes)
{
    // The declaration counts only from the very first byte; a blank before it means no declared
    // encoding.
    if (!bytes.startsWith("<?xml"))
        return std::nullopt;
    // Cutting at the first "?>" keeps the pattern from finding an `encoding` attribute further
    // down in the document.
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return std::nullopt;
    // Not static: this may run on several worker threads at once.
    const QRegularExpression pattern(QStringLiteral(R"(\sencoding\s*=\s*(["'])([^"']*)\1)"));
    // Latin-1 gives every byte a character, so the declaration can be read before the real
    // encoding is known. Group 1 is the opening quote, which must also close the value; group 2 is
    // the name between them.
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(bytes.first(end)));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2);
}

QString decodeDocument(QByteArrayView bytes, QStringList* log)
{
    // A byte order mark outweighs the declaration. Its three bytes are cut off so that they do not
    // become a character before the XML.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    const std::optional<QString> declared = declaredEncoding(bytes);
    // Names are compared in lower case, so "ISO-8859-15" matches. Without a declaration the name
    // is empty and the text falls through to UTF-8 with no log line.
    const QString name = declared.value_or(QString()).toLower();
    if (name == u"iso-8859-15" || name == u"iso_8859-15" || name == u"iso8859-15" || name == u"latin-9"
        || name == u"latin9")
        return decodeLatin9(bytes);
    if (name == u"iso-8859-1" || name == u"iso_8859-1" || name == u"iso8859-1" || name == u"latin-1"
        || name == u"latin1")
        return QString::fromLatin1(bytes);
    if (declared && name != u"utf-8" && name != u"utf8")
        log->append(QStringLiteral("eGK: Zeichenkodierung \"%1\" unbekannt, lese als UTF-8").arg(*declared));
    // Malformed sequences become U+FFFD.
    return QString::fromUtf8(bytes);
}

QStringView localNameOf(QStringView qualifiedName)
{
    // Without a colon `indexOf` gives -1, so the slice starts at 0 and keeps the whole name;
    // "a:Ort" has its colon at 1 and is cut at 2 to "Ort".
    return qualifiedName.sliced(qualifiedName.indexOf(QLatin1Char(':')) + 1);
}

// The elements a reader wants: by local name, anywhere in the document (no scope) or inside the first
// element named `scope`. The first such element in document order counts.
struct CardField {
    QString scope;
    QString name;
};

// `broken` lets the search go on at the next gzip offset; `refused` ends it for the whole file.
enum class DocumentVerdict { read, broken, refused };

// The inner text (all descendant text) of each wanted field's element, kept while the document streams
// past; nothing else is kept.
class CardFieldReader {
public:
    // `texts_` takes its size from `fields_`, not from the moved-from parameter. This relies on
    // `fields_` being declared first; both vectors then share their indices for good.
    explicit CardFieldReader(std::vector<CardField> fields) : fields_(std::move(fields)), texts_(fields_.size()) {}

    DocumentVerdict read(const QString& document, QString* error)
    {
        QXmlStreamReader xml(document);
        // Prefixes are ignored, so undeclared ones must not fail the document.
        xml.setNamespaceProcessing(false);
        int depth = 0;
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                *error = QStringLiteral("DTD im Dokument");
                return DocumentVerdict::refused;
            case QXmlStreamReader::StartElement:
                // The depth is raised before `start` and lowered after `end`, so both see the same
                // number for one element; the root is at 1.
                if (++depth > EgkVsdParser::kMaxDepth) {
                    *error = QStringLiteral("tiefer als %1 Ebenen verschachtelt").arg(EgkVsdParser::kMaxDepth);
                    return DocumentVerdict::refused;
                }
                start(localNameOf(xml.qualifiedName()), depth);
                break;
            case QXmlStreamReader::EndElement:
                end(depth--);
                break;
            case QXmlStreamReader::Characters:
                // Text goes to every open field, not just the innermost, and may arrive in several
                // pieces: `<Ort>Bad <b>Ems</b></Ort>` gathers "Bad Ems".
                for (const Open& open : open_)
                    texts_[open.field]->append(xml.text());
                break;
            default:
                break;
            }
        }
        // The loop also ends on a parse error, so this check is what tells a complete document
        // from one that breaks off. Texts gathered until then remain in the reader, and the caller
        // must not use them.
        if (xml.hasError()) {
            *error = xml.errorString();
            return DocumentVerdict::broken;
        }
        return DocumentVerdict::read;
    }

    // The trimmed text of the field named so; absent when its element is missing or holds only blanks.
    std::optional<QString> text(const QString& scope, const QString& name) const
    {
        // A pair that was not in the constructor's list gives nothing, just like a missing
        // element, so a mistyped name goes unnoticed.
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].scope == scope && fields_[i].name == name) {
                if (!texts_[i])
                    return std::nullopt;
                QString value = texts_[i]->trimmed();
                if (value.isEmpty())
                    return std::nullopt;
                return value;
            }
        }
        return std::nullopt;
    }

    bool hasScope(const QString& scope) const { return scopes_.contains(scope); }

private:
    // A wanted element that has started but not ended: the index of its field and the depth at
    // which it closes.
    struct Open {
        std::size_t field;
        int depth;
    };
    // A scope's first element: open at `depth` until it ends, then closed for good.
    struct Scope {
        int depth = 0;
        bool isOpen = false;
    };

    void start(QStringView name, int depth)
    {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const CardField& field = fields_[i];
            // A text that is set, even to an empty string, marks the field as taken. After
            // `<Ort/>` a later `<Ort>Ulm</Ort>` is therefore ignored, and `text` reports the field
            // as absent.
            if (texts_[i] || field.name != name)
                continue;
            if (!field.scope.isEmpty()) {
                const auto scope = scopes_.constFind(field.scope);
                if (scope == scopes_.cend() || !scope->isOpen)
                    continue;
            }
            texts_[i] = QString();
            open_.push_back({i, depth});
        }
        // Scopes open after the fields are matched, so an element never counts as lying inside
        // itself. An entry stays in `scopes_` after it closes: this stops a second element of that
        // name from reopening it, and lets `hasScope` answer after the pass.
        for (const CardField& field : fields_) {
            if (!field.scope.isEmpty() && field.scope == name && !scopes_.contains(field.scope))
                scopes_.insert(field.scope, Scope{depth, true});
        }
    }

    void end(int depth)
    {
        // Only one element can be open at a given depth, so the depth alone identifies what is
        // ending.
        std::erase_if(open_, [depth](const Open& open) { return open.depth == depth; });
        for (Scope& scope : scopes_) {
            if (scope.isOpen && scope.depth == depth)
                scope.isOpen = false;
        }
    }

    std::vector<CardField> fields_;
    std::vector<std::optional<QString>> texts_;
    std::vector<Open> open_;
    QHash<QString, Scope> scopes_;
};

// Digits only: year, then month and day where given (else 1); a month or day out of range gives nothing,
// a day beyond the month's end rolls over into the next month.
std::optional<QDate> parseDate(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Separators are dropped, so "1980-05-17" and "19800517" read alike; the order must be year,
    // month, day.
    QString digits;
    for (const QChar c : *text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    if (digits.size() < 4)
        return std::nullopt;
    const int year = digits.first(4).toInt();
    // An incomplete pair of digits counts as not given: "19800" gives 1 January 1980 and "1980051"
    // gives 1 May 1980.
    const int month = digits.size() >= 6 ? digits.sliced(4, 2).toInt() : 1;
    const int day = digits.size() >= 8 ? digits.sliced(6, 2).toInt() : 1;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate first(year, month, 1);
    // Qt's calendar has no year 0, so "00000101" gives nothing.
    if (!first.isValid())
        return std::nullopt;
    // For "20230230" this adds 29 days to 1 February 2023 and gives 2 March 2023.
    return first.addDays(day - 1);
}

const QString kStreetAddress = QStringLiteral("StrassenAdresse");
const QString kPostBoxAddress = QStringLiteral("PostfachAdresse");

// Must list every element that `readPersonalData` asks for. The address parts are listed once per
// scope, because the same names occur in both kinds of address.
std::vector<CardField> personalDataFields()
{
    std::vector<CardField> fields;
    for (const char* name : {"Vorname", "Nachname", "Vorsatzwort", "Namenszusatz", "Geburtsdatum", "Geschlecht",
                             "Versicherten_ID"})
        fields.push_back({QString(), QString::fromLatin1(name)});
    for (const QString& scope : {kStreetAddress, kPostBoxAddress}) {
        for (const char* name : {"Strasse", "Hausnummer", "Postleitzahl", "Ort", "Wohnsitzlaendercode"})
            fields.push_back({scope, QString::fromLatin1(name)});
    }
    return fields;
}

// Whether the street address is used depends on its element being there, not on its content: an
// empty one still wins, and the post-box address is then not consulted. Address parts are never
// mixed from both.
InsuredPersonData readPersonalData(const CardFieldReader& fields)
{
    const QString none;
    // The street address when there is one, else the post-box address.
    const QString& address = fields.hasScope(kStreetAddress) ? kStreetAddress : kPostBoxAddress;
    return InsuredPersonData{
        .firstName = fields.text(none, QStringLiteral("Vorname")),
        .lastName = fields.text(none, QStringLiteral("Nachname")),
        .namePrefix = fields.text(none, QStringLiteral("Vorsatzwort")),
        .nameAddition = fields.text(none, QStringLiteral("Namenszusatz")),
        .birthDate = parseDate(fields.text(none, QStringLiteral("Geburtsdatum"))),
        .gender = fields.text(none, QStringLiteral("Geschlecht")),
        .street = fields.text(address, QStringLiteral("Strasse")),
        .houseNumber = fields.text(address, QStringLiteral("Hausnummer")),
        .zipCode = fields.text(address, QStringLiteral("Postleitzahl")),
        .city = fields.text(address, QStringLiteral("Ort")),
        .countryCode = fields.text(address, QStringLiteral("Wohnsitzlaendercode")),
        .insuranceNumber = fields.text(none, QStringLiteral("Versicherten_ID")),
    };
}

std::vector<CardField> insuranceDataFields()
{
    std::vector<CardField> fields;
    for (const char* name : {"Name", "Kostentraegerkennung", "Versichertenart", "Beginn", "Ende"})
        fields.push_back({QString(), QString::fromLatin1(name)});
    return fields;
}

// Fields not named here stay absent, which lets the merge in `read` keep the personal data's
// values for them.
InsuredPersonData readInsuranceData(const CardFieldReader& fields)
{
    const QString none;
    return InsuredPersonData{
        .insurerName = fields.text(none, QStringLiteral("Name")),
        .insurerId = fields.text(none, QStringLiteral("Kostentraegerkennung")),
        .insuredKind = fields.text(none, QStringLiteral("Versichertenart")),
        .coverageStart = parseDate(fields.text(none, QStringLiteral("Beginn"))),
        .coverageEnd = parseDate(fields.text(none, QStringLiteral("Ende"))),
    };
}

// What one file gave. With both members at their defaults the file held no readable document,
// which is not a refusal; `data` is not set together with `refused`.
struct CardFileReading {
    std::optional<InsuredPersonData> data;
    bool refused = false;
};

// `fields` makes the list of wanted elements and `read` turns a finished reader into data; this is
// all that differs between the two files besides the offset.
template<class Fields, class Read>
CardFileReading readCardFile(const QByteArray& bytes, qsizetype expectedOffset, Fields fields, Read read, QStringList* log)
{
    // A file that ends at or before the expected offset gives nothing and adds no log line, even
    // if a gzip magic lies earlier in it.
    if (bytes.size() <= expectedOffset)
        return {};
    for (const qsizetype offset : candidateOffsets(bytes, expectedOffset)) {
        QString error;
        bool tooLarge = false;
        const std::optional<QByteArray> inflated = gunzip(QByteArrayView(bytes).sliced(offset), &error, &tooLarge);
        // Has to come before the test of `inflated`, which is empty in this case too: otherwise an
        // oversized stream would count as a failed candidate and the search would go on.
        if (tooLarge) {
            log->append(QStringLiteral("eGK: Datei abgewiesen, GZIP an Offset %1 entpackt größer als %2 Bytes")
                            .arg(offset)
                            .arg(EgkVsdParser::kMaxDocumentBytes));
            return {.refused = true};
        }
        if (!inflated) {
            log->append(QStringLiteral("eGK: GZIP an Offset %1 nicht entpackbar: %2").arg(offset).arg(error));
            continue;
        }
        // Each candidate gets a fresh reader, since one keeps the texts and scopes of its pass and
        // would mix two documents.
        CardFieldReader reader(fields());
        const QString document = decodeDocument(*inflated, log);
        switch (reader.read(document, &error)) {
        case DocumentVerdict::refused:
            log->append(QStringLiteral("eGK: Datei abgewiesen, XML an Offset %1: %2").arg(offset).arg(error));
            return {.refused = true};
        case DocumentVerdict::broken:
            log->append(QStringLiteral("eGK: XML an Offset %1 nicht lesbar: %2").arg(offset).arg(error));
            // Inside the switch `continue` belongs to the for loop, so the next offset is tried.
            continue;
        case DocumentVerdict::read:
            return {.data = read(reader)};
        }
    }
    return {};
}

void writeCardLog(const QStringList& lines)
{
    for (const QString& line : lines)
        devLog(line);
}

} // namespace

EgkVsdParser::Reading EgkVsdParser::read(const std::optional<QByteArray>& personalData,
                                         const std::optional<QByteArray>& insuranceData)
{
    Reading reading;
    CardFileReading personal;
    CardFileReading insurance;
    if (personalData)
        personal = readCardFile(*personalData, kPersonalDataOffset, personalDataFields, readPersonalData, &reading.logLines);
    // Once the personal data is refused the insurance file is not even inflated, as its data would
    // be discarded anyway.
    if (insuranceData && !personal.refused) {
        insurance = readCardFile(*insuranceData, kInsuranceDataOffset, insuranceDataFields, readInsuranceData,
                             &reading.logLines);
    }
    reading.refused = personal.refused || insurance.refused;
    if (reading.refused)
        return reading;
    // The two readers fill different fields, so the merge unites them and overwrites nothing. With
    // just one file read, its data stands alone.
    if (personal.data && insurance.data)
        reading.data = personal.data->mergeWith(*insurance.data);
    else
        reading.data = personal.data ? personal.data : insurance.data;
    return reading;
}

std::optional<InsuredPersonData> EgkVsdParser::parsePersonalData(const QByteArray& bytes)
{
    return parse(bytes, std::nullopt);
}

std::optional<InsuredPersonData> EgkVsdParser::parseInsuranceData(const QByteArray& bytes)
{
    Reading reading = read(std::nullopt, bytes);
    writeCardLog(reading.logLines);
    return reading.data;
}

// Nothing is returned both for a refused card and for unreadable files; a caller that must tell
// them apart needs `read`.
std::optional<InsuredPersonData> EgkVsdParser::parse(const std::optional<QByteArray>& personalData,
                                                     const std::optional<QByteArray>& insuranceData)
{
    Reading reading = read(personalData, insuranceData);
    writeCardLog(reading.logLines);
    return reading.data;
}
