/*
 * Provides the bundled PDF fonts: reads a face from the resources, renames its family inside the
 * font data and adds it to Qt's font database. pdfFont() answers from a static map and on a miss
 * goes through registerFace() to registerPdfFontData(), which checks the bytes, has withFamily()
 * rebuild the name table and returns family, weight, slant and PostScript name. The separate
 * family name keeps these faces apart from an installed font of the same design. Broken data ends
 * in a StateError, whose message pdfFont() remembers like a result.
 */
#include "app/data/documents/pdf/pdf_fonts.h"

#include <array>
#include <map>
#include <variant>

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

quint16 read16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        throw StateError(u"font data ends early"_s);
    // Font data is big-endian: the bytes 0x01 0x90 give 400. Without the quint8 casts a byte from
    // 0x80 up would turn negative where char is signed and set the upper bits.
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

quint32 read32(const QByteArray& data, qsizetype at)
{
    return (quint32(read16(data, at)) << 16) | read16(data, at + 2);
}

void append16(QByteArray& out, quint32 value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void write32(QByteArray& out, qsizetype at, quint32 value)
{
    out[at] = char((value >> 24) & 0xFF);
    out[at + 1] = char((value >> 16) & 0xFF);
    out[at + 2] = char((value >> 8) & 0xFF);
    out[at + 3] = char(value & 0xFF);
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow, with a short last word
// filled up with zeros: the bytes 00 00 00 01 02 give 0x02000001.
quint32 tableChecksum(const QByteArray& table)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        quint32 word = 0;
        for (int j = 0; j < 4; ++j)
            word = (word << 8) | (i + j < table.size() ? quint8(table[i + j]) : 0);
        sum += word;
    }
    return sum;
}

struct TableEntry {
    // Where the table's directory record starts; withFamily() overwrites checksum, offset and
    // length at 4, 8 and 12 bytes from here.
    qsizetype directoryAt = 0;
    quint32 offset = 0;
    quint32 length = 0;
};

// Walks the table directory: the count at byte 4, then records of 16 bytes from byte 12 on, so the
// third starts at 44. A missing table throws, so callers need not check for an empty entry.
TableEntry findTable(const QByteArray& font, const char* tag)
{
    const quint16 count = read16(font, 4);
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype at = 12 + qsizetype(i) * 16;
        if (font.mid(at, 4) == QByteArray(tag)) {
            const TableEntry entry{at, read32(font, at + 8), read32(font, at + 12)};
            if (qsizetype(entry.offset) + entry.length > font.size())
                throw StateError(u"font table outside the data"_s);
            return entry;
        }
    }
    throw StateError(u"font without a "_s + QString::fromLatin1(tag) + u" table"_s);
}

bool isUnicodePlatform(quint16 platform)
{
    // Platforms 0 (Unicode) and 3 (Windows) store names as two-byte big-endian units; the others
    // are treated as one byte per character.
    return platform == 0 || platform == 3;
}

QString decodeName(const QByteArray& bytes, quint16 platform)
{
    if (!isUnicodePlatform(platform))
        return QString::fromLatin1(bytes);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(read16(bytes, i)));
    return text;
}

QByteArray encodeName(const QString& text, quint16 platform)
{
    if (!isUnicodePlatform(platform))
        return text.toLatin1();
    QByteArray bytes;
    for (const QChar c : text)
        append16(bytes, c.unicode());
    return bytes;
}

// The family names (typographic, legacy and WWS) are what the font database files a face under.
bool isFamilyName(quint16 nameId)
{
    return nameId == 1 || nameId == 16 || nameId == 21;
}

struct Renamed {
    QByteArray font;
    QString postscriptName;
};

// The font with every family name record replaced by `family`. The new name table goes to the end of the
// data and the table directory points there; the old one stays behind unused.
Renamed withFamily(const QByteArray& font, const QString& family)
{
    const TableEntry name = findTable(font, "name");
    const QByteArray table = font.mid(name.offset, name.length);
    const quint16 format = read16(table, 0);
    const quint16 count = read16(table, 2);
    const quint16 storage = read16(table, 4);
    auto stringAt = [&](qsizetype record) {
        const quint16 length = read16(table, record + 8);
        const quint16 offset = read16(table, record + 10);
        if (qsizetype(storage) + offset + length > table.size())
            throw StateError(u"font name outside its table"_s);
        return table.mid(storage + offset, length);
    };

    QByteArray records;
    QByteArray strings;
    QString postscriptName;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        const quint16 platform = read16(table, record);
        const quint16 nameId = read16(table, record + 6);
        QByteArray text = stringAt(record);
        // A Windows record replaces a name found earlier; other platforms count only while none
        // has been found. Name 6 is not rewritten below, so this is still the name in the new
        // font.
        if (nameId == 6 && (postscriptName.isEmpty() || platform == 3))
            postscriptName = decodeName(text, platform);
        if (isFamilyName(nameId) && (isUnicodePlatform(platform) || platform == 1))
            text = encodeName(family, platform);
        // The first eight bytes, which identify the record, and the record order stay as they are.
        // Length and offset are new because the strings are laid out afresh; a string that records
        // shared is written once per record.
        records.append(table.mid(record, 8));
        append16(records, quint32(text.size()));
        append16(records, quint32(strings.size()));
        strings.append(text);
    }
    QByteArray languageTags;
    quint16 tagCount = 0;
    // Format 1 adds language tags whose strings lie in the same storage, so their offsets have to
    // be rewritten as well.
    if (format == 1) {
        const qsizetype tagsAt = 6 + qsizetype(count) * 12;
        tagCount = read16(table, tagsAt);
        for (quint16 i = 0; i < tagCount; ++i) {
            // A language tag record has the length and offset of a name record's last four bytes.
            const qsizetype tag = tagsAt + 2 + qsizetype(i) * 4 - 8;
            const QByteArray text = stringAt(tag);
            append16(languageTags, quint32(text.size()));
            append16(languageTags, quint32(strings.size()));
            strings.append(text);
        }
    }

    QByteArray rebuilt;
    append16(rebuilt, format);
    append16(rebuilt, count);
    // Distance from the table's start to its strings: with format 0 and 10 records, 6 + 120 = 126.
    const qsizetype headerSize = 6 + records.size() + (format == 1 ? 2 + languageTags.size() : 0);
    append16(rebuilt, quint32(headerSize));
    rebuilt.append(records);
    if (format == 1) {
        append16(rebuilt, tagCount);
        rebuilt.append(languageTags);
    }
    rebuilt.append(strings);
    // append16() keeps just the low 16 bits. No length or offset written above exceeds the table's
    // size, so this check also catches values that were cut.
    if (rebuilt.size() > 0xFFFF)
        throw StateError(u"font name table too large"_s);

    QByteArray out = font;
    // Tables start on four-byte boundaries: data of 1001 bytes is padded to 1004. Appending leaves
    // the other tables where their directory entries point.
    while (out.size() % 4 != 0)
        out.append('\0');
    const qsizetype at = out.size();
    out.append(rebuilt);
    while (out.size() % 4 != 0)
        out.append('\0');
    write32(out, name.directoryAt + 4, tableChecksum(rebuilt));
    write32(out, name.directoryAt + 8, quint32(at));
    write32(out, name.directoryAt + 12, quint32(rebuilt.size()));
    return {out, postscriptName};
}

struct FaceFile {
    PdfFace face;
    const char* resource;
    const char* family;
};

// Faces of one family share its name and are told apart by the weight and italic flag read from
// the font. A face without a row here ends in the "unknown PDF face" error.
constexpr std::array kFaceFiles{
    FaceFile{PdfFace::robotoRegular, ":/pdf-fonts/Roboto-Regular.ttf", "Lumrik PDF Roboto"},
    FaceFile{PdfFace::robotoBold, ":/pdf-fonts/Roboto-Bold.ttf", "Lumrik PDF Roboto"},
    FaceFile{PdfFace::robotoItalic, ":/pdf-fonts/Roboto-Italic.ttf", "Lumrik PDF Roboto"},
    FaceFile{PdfFace::notoSansRegular, ":/pdf-fonts/NotoSans-Regular.ttf", "Lumrik PDF Noto Sans"},
    FaceFile{PdfFace::notoSansBold, ":/pdf-fonts/NotoSans-Bold.ttf", "Lumrik PDF Noto Sans"},
    FaceFile{PdfFace::montserratRegular, ":/pdf-fonts/Montserrat_400Regular.ttf", "Lumrik PDF Montserrat"},
    FaceFile{PdfFace::newsreaderMedium, ":/pdf-fonts/Newsreader_500Medium.ttf", "Lumrik PDF Newsreader"},
};

PdfFont registerFace(const FaceFile& file)
{
    QFile resource(QString::fromLatin1(file.resource));
    if (!resource.open(QIODevice::ReadOnly))
        throw StateError(u"PDF font missing: "_s + resource.fileName());
    return registerPdfFontData(resource.readAll(), QString::fromLatin1(file.family));
}

} // namespace

PdfFont registerPdfFontData(const QByteArray& ttf, const QString& family)
{
    if (!QRawFont(ttf, 12).isValid())
        throw StateError(u"PDF font not readable: "_s + family);
    const Renamed renamed = withFamily(ttf, family);
    // Weight class and the italic bit of fsSelection, as the face declares them.
    const TableEntry os2 = findTable(ttf, "OS/2");
    const int weight = read16(ttf, os2.offset + 4);
    const bool italic = read16(ttf, os2.offset + 62) & 0x1;
    const int id = QFontDatabase::addApplicationFontFromData(renamed.font);
    if (id < 0)
        throw StateError(u"PDF font not registered: "_s + family);
    // Asking Qt for a family it does not know quietly yields another font, so a rename that had no
    // effect must fail here. The font is removed first so that it does not stay registered.
    if (!QFontDatabase::applicationFontFamilies(id).contains(family)) {
        QFontDatabase::removeApplicationFont(id);
        throw StateError(u"PDF font registered under another family: "_s + family);
    }
    return PdfFont{family, weight, italic, renamed.postscriptName};
}

PdfFont pdfFont(PdfFace face)
{
    // The faces already tried, registered or failed; the font database is touched on the UI thread only.
    static std::map<PdfFace, std::variant<PdfFont, QString>> registered;
    auto found = registered.find(face);
    if (found == registered.end()) {
        for (const FaceFile& file : kFaceFiles) {
            if (file.face != face)
                continue;
            // A failure is stored like a success, so the next call throws the same message without
            // reading the resource again. Other exception types are not caught and leave no entry,
            // so the next call tries again.
            try {
                found = registered.emplace(face, registerFace(file)).first;
            } catch (const StateError& error) {
                found = registered.emplace(face, error.message()).first;
            }
        }
    }
    if (found == registered.end())
        throw StateError(u"unknown PDF face"_s);
    if (const auto* error = std::get_if<QString>(&found->second))
        throw StateError(*error);
    return std::get<PdfFont>(found->second);
}
