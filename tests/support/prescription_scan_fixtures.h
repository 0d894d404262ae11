/*
 * Pairs the text lines of a prescription page with the map expected from reading them, so that a
 * parser test can loop over whole pages. Each page is a table of rows that laidOut turns into
 * OcrLine values; a matching function writes the expected map out by hand, and
 * prescriptionScanFixtures joins the two under a name. The maps are not computed from the lines,
 * so a change to a page's text usually needs the same change in its map. Dates on the pages are
 * meant to be read against prescriptionFixtureToday. Nothing is shared between calls: each one
 * builds its values anew.
 */
#pragma once

// Recognised lines of five prescription pages, as the text recognition delivers them (reading order,
// boxes in fractions of the page), each with the scan-data map the parser makes of it on
// kPrescriptionFixtureToday. Laid out from tables, no pictures; every person and practice is made up.

#include <initializer_list>

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/data/services/devices/ocr_line.h"
#include "platform/values/date_time.h"

namespace lumrik::test {

// One table row: a text and its box. It is filled by position, so the order of the fields is part
// of the format of every table below. A row with left 0.55 and width 0.35 covers the page from 55
// % to 90 % of its width.
struct LaidOutText {
    // Not owned, and must end in a null character, because laidOut passes no length. The tables
    // use u"" literals, which meet both needs and keep umlauts as single UTF-16 units.
    const char16_t* text;
    // Left and width are shares of the page width, top and height shares of the page height, so
    // the numbers hold for any scan resolution.
    double left;
    double top;
    double width;
    double height;
};

// Makes one OcrLine per row and keeps the table's order; nothing is sorted by position. The rows
// must therefore be written in reading order already, with lines at the same height going from
// left to right. An empty table gives an empty list.
inline QList<OcrLine> laidOut(std::initializer_list<LaidOutText> texts)
{
    QList<OcrLine> lines;
    // OcrLine is filled by position too: the numbers are all doubles, so swapping fields in that
    // struct would still compile and quietly shift the boxes. The closing 0.9 is the same for
    // every row, so no fixture distinguishes lines by it. fromUtf16 copies the text, so the result
    // does not depend on the table.
    for (const LaidOutText& t : texts)
        lines.append(OcrLine{QString::fromUtf16(t.text), t.left, t.top, t.width, t.height, 0.9});
    return lines;
}

// The day every fixture is read on: Sunday, 15 March 2026, noon.
inline DateTime prescriptionFixtureToday()
{
    // Every date printed on the pages lies before this day, the latest one five days earlier.
    // Moving it back further than that would turn a printed date into a future one.
    return DateTime::local(2026, 3, 15, 12);
}

// Builds one entry of a "treatments" list. Both keys and their types come from here, so all pages
// agree on them: the count stays an int, which expectSameScanValue tells apart from a text with
// the same digit.
inline QVariantMap scannedTreatment(const QString& shortName, int count)
{
    return {{QStringLiteral("short_name"), shortName}, {QStringLiteral("count"), count}};
}

// One test case: the input lines and the result expected from them, with a name to tell the cases
// apart.
struct PrescriptionScanFixture {
    const char* name;
    QList<OcrLine> lines;
    // A key that is absent is a statement as well: expectSameScanData compares the key sets, so a
    // surplus key in the result fails just like a missing one.
    QVariantMap data; // every key with its value type: texts, ints, true, a list of maps
};

// The statutory remedies form: insurer and patient block top left, the number row, codes, remedies and
// frequency in the middle, the practice stamp bottom right.
inline QList<OcrLine> statutoryRemediesFormLines()
{
    // Labels and values are tied by position. The four labels at top 0.20 start at 0.05, 0.30,
    // 0.52 and 0.70, and their values at top 0.22 start at the same four places; shifting one
    // value breaks its pairing. The lone "X" shares top 0.51 with the urgency text to its right
    // and so marks it. Patient and practice each have a street and a postcode, set apart by their
    // place on the page.
    return laidOut({
        {u"Heilmittelverordnung 13", 0.55, 0.02, 0.35, 0.02},
        {u"Krankenkasse bzw. Kostenträger", 0.05, 0.04, 0.30, 0.015},
        {u"AOK Nordost", 0.05, 0.06, 0.20, 0.02},
        {u"Name, Vorname des Versicherten", 0.05, 0.09, 0.30, 0.015},
        {u"geb. am", 0.45, 0.09, 0.08, 0.015},
        {u"Mustermann, Erika", 0.05, 0.11, 0.22, 0.02},
        {u"12.03.1958", 0.45, 0.11, 0.12, 0.02},
        {u"Heidestraße 17", 0.05, 0.135, 0.20, 0.02},
        {u"10557 Berlin", 0.05, 0.16, 0.16, 0.02},
        {u"Versicherten-Nr.", 0.05, 0.20, 0.14, 0.015},
        {u"Betriebsstätten-Nr.", 0.30, 0.20, 0.16, 0.015},
        {u"Arzt-Nr.", 0.52, 0.20, 0.08, 0.015},
        {u"Datum", 0.70, 0.20, 0.08, 0.015},
        {u"A 123 456 789", 0.05, 0.22, 0.16, 0.02},
        {u"123456789", 0.30, 0.22, 0.14, 0.02},
        {u"987654321", 0.52, 0.22, 0.14, 0.02},
        {u"02.03.2026", 0.70, 0.22, 0.12, 0.02},
        {u"ICD-10-Code: M54.5 G", 0.05, 0.30, 0.30, 0.02},
        {u"Diagnosegruppe: WS2", 0.45, 0.30, 0.25, 0.02},
        {u"Diagnose: Lumbalgie mit Bewegungseinschränkung", 0.05, 0.34, 0.60, 0.02},
        {u"Heilmittel: Krankengymnastik 6x", 0.05, 0.40, 0.40, 0.02},
        {u"Wärmetherapie: 6", 0.05, 0.43, 0.25, 0.02},
        {u"Therapiefrequenz: 1-2x pro Woche", 0.05, 0.47, 0.40, 0.02},
        {u"X", 0.05, 0.51, 0.02, 0.02},
        {u"Dringlicher Behandlungsbedarf", 0.08, 0.51, 0.35, 0.02},
        {u"Praxis am Park", 0.55, 0.78, 0.30, 0.02},
        {u"Dr. med. Hans Beispiel", 0.55, 0.80, 0.28, 0.02},
        {u"Facharzt für Orthopädie", 0.55, 0.82, 0.28, 0.02},
        {u"Parkstraße 5a", 0.55, 0.84, 0.20, 0.02},
        {u"10115 Berlin", 0.55, 0.86, 0.16, 0.02},
        {u"Tel.: 030 / 123 45 67", 0.55, 0.88, 0.25, 0.02},
        {u"Fax: 030 / 123 45 68", 0.55, 0.90, 0.25, 0.02},
        {u"Unterschrift des Arztes", 0.05, 0.92, 0.25, 0.015},
    });
}

// The values are normalised, not copied: the insured number loses its blanks, "M54.5 G" becomes
// "M54.5", "1-2x" becomes the ints 1 and 2, and street and house number are separated, with "5a"
// kept whole as text.
inline QVariantMap statutoryRemediesFormData()
{
    return {
        {QStringLiteral("prescription_form_type"), QStringLiteral("statutory")},
        {QStringLiteral("insurance_type"), QStringLiteral("Gesetzlich")},
        {QStringLiteral("insurance_company"), QStringLiteral("AOK")},
        {QStringLiteral("date"), QStringLiteral("02.03.2026")},
        {QStringLiteral("birth_date"), QStringLiteral("12.03.1958")},
        {QStringLiteral("first_name"), QStringLiteral("Erika")},
        {QStringLiteral("last_name"), QStringLiteral("Mustermann")},
        {QStringLiteral("patient_street"), QStringLiteral("Heidestraße")},
        {QStringLiteral("patient_house_number"), QStringLiteral("17")},
        {QStringLiteral("patient_zip_code"), QStringLiteral("10557")},
        {QStringLiteral("patient_city"), QStringLiteral("Berlin")},
        {QStringLiteral("office_street"), QStringLiteral("Parkstraße")},
        {QStringLiteral("office_house_number"), QStringLiteral("5a")},
        {QStringLiteral("office_zip_code"), QStringLiteral("10115")},
        {QStringLiteral("office_city"), QStringLiteral("Berlin")},
        {QStringLiteral("office_name"), QStringLiteral("Praxis am Park")},
        {QStringLiteral("treatments"),
         QVariantList{scannedTreatment(QStringLiteral("KG"), 6), scannedTreatment(QStringLiteral("WP"), 6)}},
        {QStringLiteral("number_of_appointments"), 6},
        {QStringLiteral("diagnosis"), QStringLiteral("Lumbalgie mit Bewegungseinschränkung")},
        {QStringLiteral("doctor"), QStringLiteral("Dr. med. Hans Beispiel")},
        {QStringLiteral("office_phone"), QStringLiteral("030 / 123 45 67")},
        {QStringLiteral("office_fax"), QStringLiteral("030 / 123 45 68")},
        {QStringLiteral("icd10_code"), QStringLiteral("M54.5")},
        {QStringLiteral("indication_key"), QStringLiteral("WS2")},
        {QStringLiteral("doctor_bsnr"), QStringLiteral("123456789")},
        {QStringLiteral("doctor_lanr"), QStringLiteral("987654321")},
        {QStringLiteral("insurance_number"), QStringLiteral("A123456789")},
        {QStringLiteral("frequency_per_week_min"), 1},
        {QStringLiteral("frequency_per_week_max"), 2},
        {QStringLiteral("urgent"), true},
        {QStringLiteral("doctor_signature_present"), QStringLiteral("unknown")},
    };
}

// A private prescription: the doctor's letterhead on top, "für … geb. …" as the patient line, "Rp." and
// the remedies with their counts first.
inline QList<OcrLine> privatePrescriptionLines()
{
    // Both addresses are in the same city, so the city cannot tell them apart: the letterhead's
    // stands at tops 0.07 and 0.09, the patient's at 0.27 and 0.29, below the patient line.
    return laidOut({
        {u"Dr. med. Anna Schmidt", 0.05, 0.03, 0.30, 0.02},
        {u"Fachärztin für Allgemeinmedizin", 0.05, 0.05, 0.35, 0.02},
        {u"Lindenallee 3", 0.05, 0.07, 0.20, 0.02},
        {u"50667 Köln", 0.05, 0.09, 0.16, 0.02},
        {u"Telefon 0221 987654", 0.05, 0.11, 0.25, 0.02},
        {u"Privatrezept", 0.40, 0.18, 0.20, 0.025},
        {u"für Erika Mustermann, geb. 12.03.1958", 0.05, 0.24, 0.45, 0.02},
        {u"Gartenweg 12", 0.05, 0.27, 0.18, 0.02},
        {u"50823 Köln", 0.05, 0.29, 0.16, 0.02},
        {u"Versicherung: Debeka", 0.05, 0.33, 0.30, 0.02},
        {u"Rp.", 0.05, 0.38, 0.05, 0.02},
        {u"6x Manuelle Therapie", 0.10, 0.41, 0.30, 0.02},
        {u"10x Manuelle Lymphdrainage", 0.10, 0.44, 0.35, 0.02},
        {u"Diagnose: Cervicobrachialgie", 0.05, 0.48, 0.40, 0.02},
        {u"Köln, den 05.03.2026", 0.05, 0.60, 0.25, 0.02},
        {u"Unterschrift", 0.50, 0.60, 0.15, 0.02},
    });
}

// The appointment count is the largest treatment count, not the sum: 6 and 10 give 10, not 16. The
// dental form has the larger count first and gives 10 as well, so the order does not decide it.
// Nothing on this page is marked urgent, and the key is left out rather than set to false.
inline QVariantMap privatePrescriptionData()
{
    return {
        {QStringLiteral("prescription_form_type"), QStringLiteral("private")},
        {QStringLiteral("insurance_type"), QStringLiteral("Privat")},
        {QStringLiteral("insurance_company"), QStringLiteral("Debeka")},
        {QStringLiteral("date"), QStringLiteral("05.03.2026")},
        {QStringLiteral("birth_date"), QStringLiteral("12.03.1958")},
        {QStringLiteral("first_name"), QStringLiteral("Erika")},
        {QStringLiteral("last_name"), QStringLiteral("Mustermann")},
        {QStringLiteral("patient_street"), QStringLiteral("Gartenweg")},
        {QStringLiteral("patient_house_number"), QStringLiteral("12")},
        {QStringLiteral("patient_zip_code"), QStringLiteral("50823")},
        {QStringLiteral("patient_city"), QStringLiteral("Köln")},
        {QStringLiteral("office_street"), QStringLiteral("Lindenallee")},
        {QStringLiteral("office_house_number"), QStringLiteral("3")},
        {QStringLiteral("office_zip_code"), QStringLiteral("50667")},
        {QStringLiteral("office_city"), QStringLiteral("Köln")},
        {QStringLiteral("treatments"),
         QVariantList{scannedTreatment(QStringLiteral("MT"), 6), scannedTreatment(QStringLiteral("MLD-45"), 10)}},
        {QStringLiteral("number_of_appointments"), 10},
        {QStringLiteral("diagnosis"), QStringLiteral("Cervicobrachialgie")},
        {QStringLiteral("doctor"), QStringLiteral("Dr. med. Anna Schmidt")},
        {QStringLiteral("office_phone"), QStringLiteral("0221 987654")},
        {QStringLiteral("doctor_signature_present"), QStringLiteral("unknown")},
    };
}

// An accident-insurance form (F 2400): the insurer under its label, surname and given name stacked under
// the name label, the accident day beside them, a file number.
inline QList<OcrLine> accidentInsuranceFormLines()
{
    // In reading order the accident day falls between surname and given name: surname at top 0.14,
    // date at the same top but left 0.55, given name at 0.165. Taking simply the next line as the
    // given name would pick up the date.
    return laidOut({
        {u"Verordnung von Heilmitteln F 2400", 0.30, 0.02, 0.45, 0.02},
        {u"Kostenträger", 0.05, 0.06, 0.30, 0.015},
        {u"BG Bau", 0.05, 0.08, 0.15, 0.02},
        {u"Name, Vorname", 0.05, 0.12, 0.20, 0.015},
        {u"Unfalltag", 0.55, 0.12, 0.12, 0.015},
        {u"Mustermann", 0.05, 0.14, 0.18, 0.02},
        {u"03.02.2026", 0.55, 0.14, 0.12, 0.02},
        {u"Erika", 0.05, 0.165, 0.12, 0.02},
        {u"Aktenzeichen: 12/2026-0815", 0.05, 0.22, 0.35, 0.02},
        {u"Krankengymnastik: 8", 0.05, 0.30, 0.30, 0.02},
        {u"Dr. Peter Probe", 0.55, 0.70, 0.25, 0.02},
        {u"Durchgangsarzt", 0.55, 0.72, 0.20, 0.02},
        {u"Datum: 10.03.2026", 0.05, 0.85, 0.25, 0.02},
    });
}

// The two dates go to separate keys, and the file number keeps its slash and hyphen although it
// contains a year. A single treatment still sits in a list. The page shows no birth date, address
// or diagnosis, so those keys are absent.
inline QVariantMap accidentInsuranceFormData()
{
    return {
        {QStringLiteral("prescription_form_type"), QStringLiteral("professional_association")},
        {QStringLiteral("insurance_type"), QStringLiteral("Gesetzlich")},
        {QStringLiteral("insurance_company"), QStringLiteral("BG Bau")},
        {QStringLiteral("date"), QStringLiteral("10.03.2026")},
        {QStringLiteral("accident_date"), QStringLiteral("03.02.2026")},
        {QStringLiteral("first_name"), QStringLiteral("Erika")},
        {QStringLiteral("last_name"), QStringLiteral("Mustermann")},
        {QStringLiteral("treatments"), QVariantList{scannedTreatment(QStringLiteral("KG"), 8)}},
        {QStringLiteral("number_of_appointments"), 8},
        {QStringLiteral("doctor"), QStringLiteral("Dr. Peter Probe")},
        {QStringLiteral("case_number"), QStringLiteral("12/2026-0815")},
        {QStringLiteral("doctor_signature_present"), QStringLiteral("unknown")},
    };
}

// A dental remedies form: the name read glued together, a ten-digit insured number, the indication key,
// the stamp with street and postcode on one line, the doctor numbers at the bottom.
inline QList<OcrLine> dentalFormLines()
{
    // Several rows are misread on purpose of the case: the doctor numbers at the bottom contain a
    // blank in one and a capital letter O in place of a zero in the other. The insured number has
    // ten digits, one more than either of those. Date and telephone share top 0.88 and differ only
    // in their left edge.
    return laidOut({
        {u"Zahnärztliche Heilmittelverordnung", 0.30, 0.02, 0.45, 0.02},
        {u"Krankenkasse bzw. Kostenträger", 0.05, 0.05, 0.30, 0.015},
        {u"Techniker Krankenkasse", 0.05, 0.07, 0.30, 0.02},
        {u"Name, Vorname des Versicherten", 0.05, 0.10, 0.30, 0.015},
        {u"MustermannErika", 0.05, 0.12, 0.22, 0.02},
        {u"Versicherten-Nr.", 0.05, 0.17, 0.14, 0.015},
        {u"1234567890", 0.05, 0.19, 0.15, 0.02},
        {u"Indikationsschlüssel: CS", 0.05, 0.24, 0.30, 0.02},
        {u"Diagnose: Kiefergelenksdysfunktion", 0.05, 0.30, 0.45, 0.02},
        {u"Behandlung des Kiefergelenks: 10", 0.05, 0.36, 0.40, 0.02},
        {u"6x Manuelle Therapie", 0.05, 0.39, 0.30, 0.02},
        {u"Therapiefrequenz: 2x wöchentlich", 0.05, 0.44, 0.40, 0.02},
        {u"Zahnarztpraxis Lächeln", 0.55, 0.80, 0.30, 0.02},
        {u"Dr. med. dent. Lisa Lächeln", 0.55, 0.82, 0.30, 0.02},
        {u"Zahnärztin", 0.55, 0.84, 0.15, 0.02},
        {u"Am Markt 7, 20095 Hamburg", 0.55, 0.86, 0.35, 0.02},
        {u"Datum 09.03.2026", 0.05, 0.88, 0.20, 0.02},
        {u"Tel. 040 / 55 66 77", 0.55, 0.88, 0.25, 0.02},
        {u"BSNR 12345 6789", 0.05, 0.92, 0.25, 0.02},
        {u"LANR 2345678O1", 0.40, 0.92, 0.25, 0.02},
    });
}

// Repairs expected here: the glued name is split before its second capital, "12345 6789" closes up
// to nine digits, and the O in "2345678O1" becomes 0, giving "234567801". A frequency of "2x"
// without a range fills both minimum and maximum with 2.
inline QVariantMap dentalFormData()
{
    return {
        {QStringLiteral("prescription_form_type"), QStringLiteral("dentist")},
        {QStringLiteral("insurance_type"), QStringLiteral("Gesetzlich")},
        {QStringLiteral("insurance_company"), QStringLiteral("Techniker Krankenkasse")},
        {QStringLiteral("date"), QStringLiteral("09.03.2026")},
        {QStringLiteral("first_name"), QStringLiteral("Erika")},
        {QStringLiteral("last_name"), QStringLiteral("Mustermann")},
        {QStringLiteral("office_street"), QStringLiteral("Am Markt")},
        {QStringLiteral("office_house_number"), QStringLiteral("7")},
        {QStringLiteral("office_zip_code"), QStringLiteral("20095")},
        {QStringLiteral("office_city"), QStringLiteral("Hamburg")},
        {QStringLiteral("office_name"), QStringLiteral("Zahnarztpraxis Lächeln")},
        {QStringLiteral("treatments"),
         QVariantList{scannedTreatment(QStringLiteral("CMD"), 10), scannedTreatment(QStringLiteral("MT"), 6)}},
        {QStringLiteral("number_of_appointments"), 10},
        {QStringLiteral("diagnosis"), QStringLiteral("Kiefergelenksdysfunktion")},
        {QStringLiteral("doctor"), QStringLiteral("Dr. med. dent. Lisa Lächeln")},
        {QStringLiteral("office_phone"), QStringLiteral("040 / 55 66 77")},
        {QStringLiteral("indication_key"), QStringLiteral("CS")},
        {QStringLiteral("doctor_bsnr"), QStringLiteral("123456789")},
        {QStringLiteral("doctor_lanr"), QStringLiteral("234567801")},
        {QStringLiteral("insurance_number"), QStringLiteral("1234567890")},
        {QStringLiteral("frequency_per_week_min"), 2},
        {QStringLiteral("frequency_per_week_max"), 2},
        {QStringLiteral("doctor_signature_present"), QStringLiteral("unknown")},
    };
}

// Noise: stray marks and single characters, nothing to read.
inline QList<OcrLine> garbledPageLines()
{
    // The digits stand singly between blanks and signs, so no run is long enough for a date, a
    // postcode or a number. The doubled backslash is one character in the text.
    return laidOut({
        {u"~ 4 ; 1 ] 7 | o", 0.10, 0.10, 0.30, 0.02},
        {u"2 : ( 8 \\ % 3 =", 0.20, 0.30, 0.30, 0.02},
        {u". , ' 5 ^ 6 x", 0.10, 0.50, 0.30, 0.02},
    });
}

// Builds every case anew on each call, so a test may change its copy freely. A new page needs its
// lines, its map and a row here.
inline QList<PrescriptionScanFixture> prescriptionScanFixtures()
{
    // Lines and map of a row must belong to the same page; the compiler cannot notice a mix-up.
    // The garbled page expects an entirely empty map, without even the form type and signature
    // keys that the other four carry.
    return {
        {"statutory remedies form", statutoryRemediesFormLines(), statutoryRemediesFormData()},
        {"private prescription", privatePrescriptionLines(), privatePrescriptionData()},
        {"accident-insurance form", accidentInsuranceFormLines(), accidentInsuranceFormData()},
        {"dental form", dentalFormLines(), dentalFormData()},
        {"garbled page", garbledPageLines(), {}},
    };
}

} // namespace lumrik::test
