#include "app/data/services/devices/egk_vsd_parser.h"

#include <array>
#include <vector>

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
        return i + 1 < bytes.size() && quint8(bytes[i]) == 0x1F && quint8(bytes[i + 1]) == 0x8B;
    };
    std::vector<qsizetype> offsets;
    if (isMagicAt(expectedOffset))
        offsets.push_back(expectedOffset);
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        if (i != expectedOffset && isMagicAt(i))
            offsets.push_back(i);
    }
    return offsets;
}

// The first gzip member in `input`; what follows it (the files' zero padding) is ignored.
std::optional<QByteArray> gunzip(QByteArrayView input, QString* error)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        *error = QStringLiteral("zlib nicht bereit");
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    QByteArray out;
    std::array<char, 16384> chunk{};
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), qsizetype(chunk.size() - stream.avail_out));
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
        default: *out++ = QChar(quint8(byte)); break;
        }
    }
    return text;
}

// The encoding name of the XML declaration at the start of `bytes`, if there is one.
std::optional<QString> declaredEncoding(QByteArrayView bytes)
{
    if (!bytes.startsWith("<?xml"))
        return std::nullopt;
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(R"(\sencoding\s*=\s*(["'])([^"']*)\1)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(bytes.first(end)));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2);
}

QString decodeDocument(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    const std::optional<QString> declared = declaredEncoding(bytes);
    const QString name = declared.value_or(QString()).toLower();
    if (name == u"iso-8859-15" || name == u"iso_8859-15" || name == u"iso8859-15" || name == u"latin-9"
        || name == u"latin9")
        return decodeLatin9(bytes);
    if (name == u"iso-8859-1" || name == u"iso_8859-1" || name == u"iso8859-1" || name == u"latin-1"
        || name == u"latin1")
        return QString::fromLatin1(bytes);
    if (declared && name != u"utf-8" && name != u"utf8")
        devLog(QStringLiteral("eGK: Zeichenkodierung \"%1\" unbekannt, lese als UTF-8").arg(*declared));
    // Malformed sequences become U+FFFD.
    return QString::fromUtf8(bytes);
}

struct Element {
    QString localName;
    QString innerText;
    // One past the index of the element's last descendant: its subtree is [index, end).
    qsizetype end = 0;
};

QString localNameOf(QStringView qualifiedName)
{
    return qualifiedName.sliced(qualifiedName.indexOf(QLatin1Char(':')) + 1).toString();
}

// Every element of the document in document order; nothing when the text is not one whole XML document.
std::optional<std::vector<Element>> readElements(const QString& text, QString* error)
{
    QXmlStreamReader xml(text);
    // Prefixes are ignored, so undeclared ones must not fail the document.
    xml.setNamespaceProcessing(false);
    std::vector<Element> elements;
    std::vector<qsizetype> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            open.push_back(qsizetype(elements.size()));
            elements.push_back({localNameOf(xml.qualifiedName()), {}, 0});
            break;
        case QXmlStreamReader::EndElement:
            elements[open.back()].end = qsizetype(elements.size());
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            for (const qsizetype index : open)
                elements[index].innerText += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return std::nullopt;
    }
    return elements;
}

class Document {
public:
    explicit Document(std::vector<Element> elements) : elements_(std::move(elements)) {}

    // The first element named `name` in document order within the subtree of `from` (itself included).
    std::optional<qsizetype> firstElement(qsizetype from, const QString& name) const
    {
        for (qsizetype i = from; i < elements_[from].end; ++i) {
            if (elements_[i].localName == name)
                return i;
        }
        return std::nullopt;
    }

    // The trimmed inner text of that element; absent when there is none or it is empty.
    std::optional<QString> text(std::optional<qsizetype> from, const QString& name) const
    {
        if (!from)
            return std::nullopt;
        const std::optional<qsizetype> found = firstElement(*from, name);
        if (!found)
            return std::nullopt;
        QString value = elements_[*found].innerText.trimmed();
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }

    std::optional<qsizetype> root() const { return elements_.empty() ? std::nullopt : std::optional<qsizetype>(0); }

private:
    std::vector<Element> elements_;
};

// Digits only: year, then month and day where given (else 1); a month or day out of range gives nothing,
// a day beyond the month's end rolls over into the next month.
std::optional<QDate> parseDate(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString digits;
    for (const QChar c : *text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    if (digits.size() < 4)
        return std::nullopt;
    const int year = digits.first(4).toInt();
    const int month = digits.size() >= 6 ? digits.sliced(4, 2).toInt() : 1;
    const int day = digits.size() >= 8 ? digits.sliced(6, 2).toInt() : 1;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    return first.addDays(day - 1);
}

template<class Read>
std::optional<InsuredPersonData> parseFile(const QByteArray& bytes, qsizetype expectedOffset, Read read)
{
    if (bytes.size() <= expectedOffset)
        return std::nullopt;
    for (const qsizetype offset : candidateOffsets(bytes, expectedOffset)) {
        QString error;
        const std::optional<QByteArray> inflated = gunzip(QByteArrayView(bytes).sliced(offset), &error);
        if (!inflated) {
            devLog(QStringLiteral("eGK: GZIP an Offset %1 nicht entpackbar: %2").arg(offset).arg(error));
            continue;
        }
        std::optional<std::vector<Element>> elements = readElements(decodeDocument(*inflated), &error);
        if (!elements) {
            devLog(QStringLiteral("eGK: XML an Offset %1 nicht lesbar: %2").arg(offset).arg(error));
            continue;
        }
        return read(Document(std::move(*elements)));
    }
    return std::nullopt;
}

InsuredPersonData readPersonalData(const Document& document)
{
    const std::optional<qsizetype> root = document.root();
    std::optional<qsizetype> address;
    if (root) {
        address = document.firstElement(*root, QStringLiteral("StrassenAdresse"));
        if (!address)
            address = document.firstElement(*root, QStringLiteral("PostfachAdresse"));
    }
    return InsuredPersonData{
        .firstName = document.text(root, QStringLiteral("Vorname")),
        .lastName = document.text(root, QStringLiteral("Nachname")),
        .namePrefix = document.text(root, QStringLiteral("Vorsatzwort")),
        .nameAddition = document.text(root, QStringLiteral("Namenszusatz")),
        .birthDate = parseDate(document.text(root, QStringLiteral("Geburtsdatum"))),
        .gender = document.text(root, QStringLiteral("Geschlecht")),
        .street = document.text(address, QStringLiteral("Strasse")),
        .houseNumber = document.text(address, QStringLiteral("Hausnummer")),
        .zipCode = document.text(address, QStringLiteral("Postleitzahl")),
        .city = document.text(address, QStringLiteral("Ort")),
        .countryCode = document.text(address, QStringLiteral("Wohnsitzlaendercode")),
        .insuranceNumber = document.text(root, QStringLiteral("Versicherten_ID")),
    };
}

InsuredPersonData readInsuranceData(const Document& document)
{
    const std::optional<qsizetype> root = document.root();
    return InsuredPersonData{
        .insurerName = document.text(root, QStringLiteral("Name")),
        .insurerId = document.text(root, QStringLiteral("Kostentraegerkennung")),
        .insuredKind = document.text(root, QStringLiteral("Versichertenart")),
        .coverageStart = parseDate(document.text(root, QStringLiteral("Beginn"))),
        .coverageEnd = parseDate(document.text(root, QStringLiteral("Ende"))),
    };
}

} // namespace

std::optional<InsuredPersonData> EgkVsdParser::parsePersonalData(const QByteArray& bytes)
{
    return parseFile(bytes, kPersonalDataOffset, readPersonalData);
}

std::optional<InsuredPersonData> EgkVsdParser::parseInsuranceData(const QByteArray& bytes)
{
    return parseFile(bytes, kInsuranceDataOffset, readInsuranceData);
}

std::optional<InsuredPersonData> EgkVsdParser::parse(const std::optional<QByteArray>& personalData,
                                                     const std::optional<QByteArray>& insuranceData)
{
    const std::optional<InsuredPersonData> personal = personalData ? parsePersonalData(*personalData) : std::nullopt;
    const std::optional<InsuredPersonData> insurance
        = insuranceData ? parseInsuranceData(*insuranceData) : std::nullopt;
    if (personal && insurance)
        return personal->mergeWith(*insurance);
    return personal ? personal : insurance;
}
