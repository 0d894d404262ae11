/*
 * Feeds built health-card files to EgkVsdParser and checks the fields, the log lines and the
 * refusals that come out. Each test wraps an XML document with personalDataFile or
 * insuranceDataFile, which give the compressed form the parser looks for, and then reads it
 * through one of the parser's entry points. The parser tries offsets for a gzip stream, inflates
 * it, decodes the text as declared and picks elements by name. Two kinds of failure are kept
 * apart: unreadable data lets the search or the other file go on, while a document beyond the
 * bounds refuses the whole card.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>

#include "app/data/services/devices/egk_vsd_parser.h"
#include "platform/log/dev_log.h"
#include "tests/support/health_card_files.h"
#include "tests/app/devices/insured_person_data_printer.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::gzip;
using lumrik::test::insuranceDataFile;
using lumrik::test::personalDataFile;

namespace {

// The personal-data document as cards carry it: Latin-9, namespaced, every field once.
const QByteArray kPersonalDocument =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\" standalone=\"yes\"?>\n"
    "<vsd:UC_PersoenlicheVersichertendatenXML CDM_VERSION=\"5.2.0\" xmlns:vsd=\"http://ws.gematik.de/fa/vsdm/vsd/v5.2\">"
    "<vsd:Versicherter><vsd:Versicherten_ID>X110411675</vsd:Versicherten_ID><vsd:Person>"
    "<vsd:Geburtsdatum>19800415</vsd:Geburtsdatum><vsd:Vorname>Anna Lena</vsd:Vorname>"
    "<vsd:Nachname>Gro\xDF" "k\xE4mper</vsd:Nachname><vsd:Geschlecht>W</vsd:Geschlecht>"
    "<vsd:Vorsatzwort>von</vsd:Vorsatzwort><vsd:Namenszusatz>Freifrau</vsd:Namenszusatz>"
    "<vsd:StrassenAdresse><vsd:Postleitzahl>10115</vsd:Postleitzahl><vsd:Ort>Berlin</vsd:Ort>"
    "<vsd:Land><vsd:Wohnsitzlaendercode>D</vsd:Wohnsitzlaendercode></vsd:Land>"
    "<vsd:Strasse>Gartenstra\xDF" "e</vsd:Strasse><vsd:Hausnummer>12a</vsd:Hausnummer></vsd:StrassenAdresse>"
    "</vsd:Person></vsd:Versicherter></vsd:UC_PersoenlicheVersichertendatenXML>";

// Latin-9 like the personal document. Byte 0xA4 in the insurer's name is the euro sign in this
// encoding, which kInsurance expects as "Kasse € Nord".
const QByteArray kInsuranceDocument =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\" standalone=\"yes\"?>\n"
    "<vsd:UC_AllgemeineVersicherungsdatenXML xmlns:vsd=\"http://ws.gematik.de/fa/vsdm/vsd/v5.2\">"
    "<vsd:Versicherter><vsd:Versicherungsschutz><vsd:Beginn>20190101</vsd:Beginn><vsd:Ende>20291231</vsd:Ende>"
    "<vsd:Kostentraeger><vsd:Kostentraegerkennung>109519005</vsd:Kostentraegerkennung>"
    "<vsd:Kostentraegerlaendercode>D</vsd:Kostentraegerlaendercode><vsd:Name>Kasse \xA4 Nord</vsd:Name>"
    "</vsd:Kostentraeger></vsd:Versicherungsschutz><vsd:Zusatzinfos><vsd:ZusatzinfosGKV>"
    "<vsd:Versichertenart>1</vsd:Versichertenart></vsd:ZusatzinfosGKV></vsd:Zusatzinfos></vsd:Versicherter>"
    "</vsd:UC_AllgemeineVersicherungsdatenXML>";

// What kPersonalDocument must give, with bytes 0xDF and 0xE4 read as ß and ä. The insurer fields
// are left at their defaults, so the comparison also fails if the parser fills one of them from
// this file.
const InsuredPersonData kPersonal{
    .firstName = u"Anna Lena"_s,
    .lastName = u"Großkämper"_s,
    .namePrefix = u"von"_s,
    .nameAddition = u"Freifrau"_s,
    .birthDate = QDate(1980, 4, 15),
    .gender = u"W"_s,
    .street = u"Gartenstraße"_s,
    .houseNumber = u"12a"_s,
    .zipCode = u"10115"_s,
    .city = u"Berlin"_s,
    .countryCode = u"D"_s,
    .insuranceNumber = u"X110411675"_s,
};

// What kInsuranceDocument must give. No personal field is set, so a whole comparison shows that
// this file yields insurer data only.
const InsuredPersonData kInsurance{
    .insurerName = u"Kasse € Nord"_s,
    .insurerId = u"109519005"_s,
    .insuredKind = u"1"_s,
    .coverageStart = QDate(2019, 1, 1),
    .coverageEnd = QDate(2029, 12, 31),
};

// A small personal-data document around `person` (elements inside the root), UTF-8 unless declared.
QByteArray personDocument(const QByteArray& person, const QByteArray& declaration = {})
{
    // The declaration comes first because XML allows it only at the very start of a document. The
    // content lands inside Versicherter, two levels deep, and the depth cases further down count
    // on that.
    return declaration + "<UC_PersoenlicheVersichertendatenXML><Versicherter>" + person
           + "</Versicherter></UC_PersoenlicheVersichertendatenXML>";
}

// Counts lines, not occurrences: each line adds 0 or 1, even if it holds the fragment twice.
int linesContaining(const DevLogCapture& log, const QString& fragment)
{
    int count = 0;
    for (const QString& line : log.lines())
        count += line.contains(fragment);
    return count;
}

} // namespace

TEST(EgkVsdParser, ReadsEveryFieldOfBothFilesAtTheirUsualOffsets)
{
    DevLogCapture log;
    const QByteArray personal = personalDataFile(kPersonalDocument, 1000);
    const QByteArray insurance = insuranceDataFile(kInsuranceDocument, 600);

    EXPECT_EQ(EgkVsdParser::parsePersonalData(personal), kPersonal);
    EXPECT_EQ(EgkVsdParser::parseInsuranceData(insurance), kInsurance);
    // The expected merge is put together field by field: everything personal from one file, the
    // five insurer fields from the other.
    InsuredPersonData both = kPersonal;
    both.insurerName = kInsurance.insurerName;
    both.insurerId = kInsurance.insurerId;
    both.insuredKind = kInsurance.insuredKind;
    both.coverageStart = kInsurance.coverageStart;
    both.coverageEnd = kInsurance.coverageEnd;
    EXPECT_EQ(EgkVsdParser::parse(personal, insurance), both);
    // A good pair of files must leave the log empty, so any line seen elsewhere points to a real
    // problem with the data.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST(EgkVsdParser, ParseTakesWhatEitherFileGives)
{
    const QByteArray personal = personalDataFile(kPersonalDocument);
    const QByteArray insurance = insuranceDataFile(kInsuranceDocument);
    // Correctly packed, but what it unpacks to is not XML, so it fails at the reading step and not
    // at the unpacking.
    const QByteArray broken = personalDataFile("kein XML");
    // Each file counts on its own, and an unreadable one is treated like a missing one. The result
    // is absent only when neither gives anything.
    const struct {
        const char* name;
        std::optional<QByteArray> personal;
        std::optional<QByteArray> insurance;
        std::optional<InsuredPersonData> want;
    } cases[] = {
        {"only EF.VD: insurer fields only", std::nullopt, insurance, kInsurance},
        {"EF.PD unreadable, EF.VD read", broken, insurance, kInsurance},
        {"only EF.PD", personal, std::nullopt, kPersonal},
        {"neither file", std::nullopt, std::nullopt, std::nullopt},
        {"both unreadable", broken, QByteArray(8, '\0'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EgkVsdParser::parse(c.personal, c.insurance), c.want);
    }
    // Insurer data alone gives a result that is not usable, so having a value is not enough for a
    // caller, who has to ask isUsable as well. The personal file alone is enough.
    EXPECT_FALSE(EgkVsdParser::parse(std::nullopt, insurance)->isUsable());
    EXPECT_TRUE(EgkVsdParser::parse(personal, std::nullopt)->isUsable());
}

TEST(EgkVsdParser, FindsTheDocumentAmongTheCandidateOffsets)
{
    const QByteArray document = personDocument("<Nachname>Kranz</Nachname>");
    const QByteArray stream = gzip(document);
    // A failed candidate does not end the search: after a stream that is not XML, the next one is
    // still tried. The document that breaks off loses its last 20 bytes, which lie within the 38
    // of the closing root tag. Its Nachname is complete by then, yet nothing may be returned,
    // because half a document could lack other fields unnoticed.
    const struct {
        const char* name;
        QByteArray file;
        bool found;
        // Expected number of lines about streams that would not unpack. An offset without the gzip
        // magic is passed over silently and adds none.
        int gzipLines;
        // Expected number of lines about text that unpacked but could not be read as XML.
        int xmlLines;
    } cases[] = {
        {"at the expected offset, zero padding behind", personalDataFile(document, 400), true, 0, 0},
        {"no magic at offset 2, one further on", QByteArray(5, '\x07') + stream, true, 0, 0},
        {"a stream that is not XML, then a good one", personalDataFile("kein XML") + stream, true, 0, 1},
        {"XML that breaks off, although a Nachname came out",
         personalDataFile(personDocument("<Nachname>Kranz</Nachname>").chopped(20)), false, 0, 1},
        {"a stream cut short", personalDataFile(document).chopped(12), false, 1, 0},
        {"no gzip magic anywhere", QByteArray(300, '\x01'), false, 0, 0},
        {"no longer than the header", QByteArray("\x1f\x8b"), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevLogCapture log;
        const std::optional<InsuredPersonData> data = EgkVsdParser::parsePersonalData(c.file);
        EXPECT_EQ(data.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(data->lastName, u"Kranz"_s);
        }
        EXPECT_EQ(linesContaining(log, u"nicht entpackbar"_s), c.gzipLines) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(linesContaining(log, u"nicht lesbar"_s), c.xmlLines) << log.lines().join(u'\n').toStdString();
    }

    // The table only counts lines; from here on their wording and the offset they name are
    // checked.
    DevLogCapture log;
    EgkVsdParser::parsePersonalData(personalDataFile(document).chopped(12));
    ASSERT_EQ(log.lines().size(), 1);
    // Only the start is compared, because the reason after the colon is free to change.
    EXPECT_TRUE(log.lines().first().startsWith(u"eGK: GZIP an Offset 2 nicht entpackbar: "_s))
        << log.lines().first().toStdString();
    // Cleared so that the first line below belongs to the second file and not to the one cut
    // short.
    log.clear();
    EgkVsdParser::parsePersonalData(personalDataFile("kein XML") + stream);
    ASSERT_FALSE(log.lines().isEmpty());
    // The bad stream lies at offset 2 and is tried before the good one behind it, so its line has
    // to come first.
    EXPECT_TRUE(log.lines().first().startsWith(u"eGK: XML an Offset 2 nicht lesbar: "_s))
        << log.lines().first().toStdString();
}

TEST(EgkVsdParser, DecodesTheTextAsTheDocumentDeclares)
{
    const QByteArray latin9 = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";
    // The same byte depends on the declaration: 0xA4 is € in ISO-8859-15 and ¤ in ISO-8859-1.
    // Without a declaration the text is UTF-8. A byte that is invalid there, such as a lone 0xE4,
    // becomes U+FFFD and does not cost the document. Encoding names may be lower case and in
    // single quotes, and an unknown one falls back to UTF-8.
    const struct {
        const char* name;
        QByteArray document;
        QString lastName;
        int logLines;
    } cases[] = {
        {"ISO-8859-15: ß, ä and € (0xA4)", personDocument("<Nachname>Wei\xDF\xE4 \xA4</Nachname>", latin9),
         u"Weißä €"_s, 0},
        {"the same text as UTF-8", personDocument("<Nachname>Wei\xC3\x9F\xC3\xA4 \xE2\x82\xAC</Nachname>"),
         u"Weißä €"_s, 0},
        {"UTF-8 declared, one stray Latin byte",
         personDocument("<Nachname>K\xE4rner</Nachname>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
         u"K\uFFFDrner"_s, 0},
        {"ISO-8859-1: 0xA4 is the currency sign",
         personDocument("<Nachname>M\xFCller \xA4</Nachname>", "<?xml version='1.0' encoding='iso-8859-1'?>"),
         u"Müller ¤"_s, 0},
        {"an unknown encoding name: UTF-8, with a log line",
         personDocument("<Nachname>M\xC3\xBCller</Nachname>", "<?xml version=\"1.0\" encoding=\"x-unbekannt\"?>"),
         u"Müller"_s, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevLogCapture log;
        const std::optional<InsuredPersonData> data = EgkVsdParser::parsePersonalData(personalDataFile(c.document));
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->lastName, c.lastName);
        // Counts every line, so only the unknown encoding may be reported; a replaced byte passes
        // silently.
        EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join(u'\n').toStdString();
    }
}

TEST(EgkVsdParser, ReadsDatesFromTheirDigits)
{
    // Only the digits count, so "1980-04-15" reads like "19800415". A missing month or day becomes
    // 1: "1980" is 1 January and "198004" is 1 April. Fewer than four digits, month 0 or 13 and
    // day 0 or 32 give no date. Day 31 is accepted for any month and runs over: February 1980 has
    // 29 days, so "19800231" becomes 2 March.
    const struct {
        const char* text;
        std::optional<QDate> want;
    } cases[] = {
        {"19800415", QDate(1980, 4, 15)},
        {"1980", QDate(1980, 1, 1)},
        {"198004", QDate(1980, 4, 1)},
        {"19800000", std::nullopt},
        {"19801315", std::nullopt},
        {"19800432", std::nullopt},
        {"1980-04-15", QDate(1980, 4, 15)},
        {"19800231", QDate(1980, 3, 2)},
        {"198", std::nullopt},
        {" ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The surname gives the document something readable besides the date under test.
        const QByteArray person = QByteArray("<Nachname>Kranz</Nachname><Geburtsdatum>") + c.text + "</Geburtsdatum>";
        // A bad date leaves only birthDate absent; the rest of the document is still returned,
        // which is why the result can be opened directly.
        EXPECT_EQ(EgkVsdParser::parsePersonalData(personalDataFile(personDocument(person)))->birthDate, c.want);
    }
}

TEST(EgkVsdParser, LooksTheAddressUpInItsElementOnly)
{
    // The street address wins by its kind and not by its position: in the second case the post-box
    // address comes first and is still ignored. A post-box address is used when there is no other,
    // and then has neither street nor house number. Ort or Strasse outside an address element is
    // not taken.
    const struct {
        const char* name;
        QByteArray person;
        std::optional<QString> street;
        std::optional<QString> houseNumber;
        std::optional<QString> zipCode;
        std::optional<QString> city;
    } cases[] = {
        {"a post-box address without street",
         "<PostfachAdresse><Postleitzahl>20095</Postleitzahl><Ort>Hamburg</Ort><Postfach>1234</Postfach></PostfachAdresse>",
         std::nullopt, std::nullopt, u"20095"_s, u"Hamburg"_s},
        {"the street address before a post-box address",
         "<PostfachAdresse><Postleitzahl>20095</Postleitzahl><Ort>Hamburg</Ort></PostfachAdresse>"
         "<StrassenAdresse><Strasse>Weg</Strasse><Hausnummer>3</Hausnummer><Postleitzahl>80331</Postleitzahl>"
         "<Ort>M\xC3\xBCnchen</Ort></StrassenAdresse>",
         u"Weg"_s, u"3"_s, u"80331"_s, u"München"_s},
        {"no address element: address fields elsewhere are not taken", "<Ort>Irgendwo</Ort><Strasse>Weg</Strasse>",
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"empty and blank values are absent",
         "<StrassenAdresse><Strasse>  </Strasse><Hausnummer/><Postleitzahl>01067</Postleitzahl><Ort>Dresden</Ort>"
         "</StrassenAdresse>",
         std::nullopt, std::nullopt, u"01067"_s, u"Dresden"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<InsuredPersonData> data = EgkVsdParser::parsePersonalData(
            personalDataFile(personDocument("<Nachname>Kranz</Nachname><Person>" + c.person + "</Person>")));
        ASSERT_TRUE(data.has_value());
        // Compared as optionals, so an empty or blank element must come out as absent and not as
        // an empty text.
        EXPECT_EQ(data->street, c.street);
        EXPECT_EQ(data->houseNumber, c.houseNumber);
        EXPECT_EQ(data->zipCode, c.zipCode);
        EXPECT_EQ(data->city, c.city);
    }
}

TEST(EgkVsdParser, FindsPrefixedElementsWithOrWithoutTheirNamespace)
{
    // The second root uses the prefix without declaring it, which a strict namespace check would
    // reject. Prefixed and plain names are mixed in both documents, so the lookup has to go by the
    // local name.
    for (const QByteArray& root : {QByteArray("<vsd:Root xmlns:vsd=\"urn:x\">"), QByteArray("<vsd:Root>")}) {
        SCOPED_TRACE(root.constData());
        const QByteArray document = root + "<vsd:Vorname>Jo</vsd:Vorname><Nachname>Kranz</Nachname></vsd:Root>";
        const std::optional<InsuredPersonData> data = EgkVsdParser::parsePersonalData(personalDataFile(document));
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->firstName, u"Jo"_s);
        EXPECT_EQ(data->lastName, u"Kranz"_s);
    }
}

TEST(EgkVsdParser, RefusesAFileWhoseDocumentIsBeyondTheBounds)
{
    // Root and Versicherter are two levels; the padding is blanks inside the root element.
    const auto nested = [](int levels) {
        // Puts the surname inside the given number of extra elements. It is itself one level, so
        // the full depth is levels + 3.
        return personDocument(QByteArray("<a>").repeated(levels) + "<Nachname>Kranz</Nachname>"
                              + QByteArray("</a>").repeated(levels));
    };
    const auto padded = [](qsizetype size) {
        // Measures the bare document first and fills up with the difference, so the result has
        // exactly the wanted size in bytes. The size must not be smaller than the bare document.
        const QByteArray document = personDocument("<Nachname>Kranz</Nachname>");
        return personDocument("<Nachname>Kranz</Nachname>" + QByteArray(size - document.size(), ' '));
    };
    // Deep nesting compresses extremely well, so the size of the file says nothing about the cost
    // of reading it. The bound has to apply to the unpacked document.
    const QByteArray bomb = personalDataFile(lumrik::test::nestedPersonDocument(40100));
    // Pins the size named in the first case, so that a change in the helper does not quietly turn
    // it into another test.
    ASSERT_EQ(bomb.size(), 384);
    // Both bounds are inclusive, and each is tested on its two sides. With kMaxDepth - 3 extra
    // elements the surname sits at exactly kMaxDepth, with one more it is beyond. A DTD is refused
    // whatever its entities hold. The last case shows that a refusal ends the search, unlike a
    // stream that merely fails to read.
    const struct {
        const char* name;
        QByteArray file;
        bool refused;
    } cases[] = {
        {"384 bytes nested 40 100 deep", bomb, true},
        {"nested as deep as allowed", personalDataFile(nested(EgkVsdParser::kMaxDepth - 3)), false},
        {"one level deeper", personalDataFile(nested(EgkVsdParser::kMaxDepth - 2)), true},
        {"inflates to the bound", personalDataFile(padded(EgkVsdParser::kMaxDocumentBytes)), false},
        {"inflates one byte beyond", personalDataFile(padded(EgkVsdParser::kMaxDocumentBytes + 1)), true},
        {"a DTD with an entity", personalDataFile("<!DOCTYPE R [<!ENTITY n \"Kranz\">]><R><Nachname>&n;</Nachname></R>"),
         true},
        {"refused at offset 2, a good document behind it",
         personalDataFile(nested(EgkVsdParser::kMaxDepth)) + gzip(personDocument("<Nachname>Kranz</Nachname>")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevLogCapture log;
        // read returns the log lines along with the result instead of writing them. The insurance
        // file is good in each case, so a missing result can only come from the personal one.
        const EgkVsdParser::Reading reading = EgkVsdParser::read(c.file, insuranceDataFile(kInsuranceDocument));
        EXPECT_EQ(reading.refused, c.refused);
        // A refused file refuses the card, though EF.VD is fine.
        EXPECT_EQ(reading.data.has_value(), !c.refused);
        if (!c.refused) {
            EXPECT_EQ(reading.data->lastName, u"Kranz"_s);
        }
        // One line for a refusal and none otherwise; it is looked for in the reading, since the
        // log itself stays empty.
        EXPECT_EQ(reading.logLines.filter(u"eGK: Datei abgewiesen"_s).size(), c.refused ? 1 : 0)
            << reading.logLines.join(u'\n').toStdString();
        // Only `parse` logs.
        EXPECT_TRUE(log.lines().isEmpty());
        // Comes after the check of the log because parsePersonalData, unlike read, may write to
        // it. It has to refuse the same files.
        EXPECT_EQ(EgkVsdParser::parsePersonalData(c.file).has_value(), !c.refused);
    }
}

TEST(EgkVsdParser, KeepsTheTextOfNestedFieldsAndTheFirstOfEachName)
{
    // Covers a name inside a name, a repeated name and a repeated address, to fix which one
    // counts.
    const QByteArray person = "<Nachname>Kr<b>an</b>z<Nachname>Innen</Nachname></Nachname><Nachname>Zweiter</Nachname>"
                              "<StrassenAdresse><Adresse><Ort>Berlin</Ort></Adresse></StrassenAdresse>"
                              "<StrassenAdresse><Ort>Bonn</Ort><Strasse>Weg</Strasse></StrassenAdresse>";
    const std::optional<InsuredPersonData> data = EgkVsdParser::parsePersonalData(personalDataFile(personDocument(person)));
    ASSERT_TRUE(data.has_value());
    // The text of all inner elements is joined in document order: "Kr", "an", "z" and "Innen". The
    // inner Nachname is part of the outer one and does not replace it, and the later "Zweiter" is
    // ignored.
    EXPECT_EQ(data->lastName, u"KranzInnen"_s);
    // Ort sits one element deeper here, so the search in the address goes below its direct
    // children. "Bonn" in the second address is not used.
    EXPECT_EQ(data->city, u"Berlin"_s);
    // Only the first street address is looked in.
    EXPECT_EQ(data->street, std::nullopt);
}
