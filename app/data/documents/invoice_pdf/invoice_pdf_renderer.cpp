// The page frame the invoice-type documents and the birthday letter share, and the birthday letter itself;
// the invoice body is in invoice_pdf_layout.cpp.

#include "app/data/documents/invoice_pdf/invoice_pdf_renderer.h"

#include <initializer_list>

#include <QRegularExpression>

#include "app/data/billing/price_list.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_frame.h"
#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/entities/title_type.h"

using namespace Qt::StringLiterals;

namespace {

// What a title text is compared by: lower case, only a-z, umlauts and ".".
QString titleKey(const QString& text)
{
    // Spaces, digits and hyphens drop out while the dot stays: "Dr. med." becomes "dr.med." and
    // "dr med" becomes "drmed". These are two different keys, so a dotless entry needs a name or
    // label that is itself dotless.
    QString key;
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || c == u'ä' || c == u'ö' || c == u'ü' || c == u'.')
            key += c;
    }
    return key;
}

// A missing or blank part leaves no stray space: "Anna" with no last name gives "Anna". With both
// parts missing the result is empty, which makes firstNonEmpty move on to its next source.
QString joinedTrimmed(const std::optional<QString>& first, const std::optional<QString>& second)
{
    QStringList parts;
    for (const auto* part : {&first, &second}) {
        const QString trimmed = part->value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts.join(u' ');
}

// The first candidate that is not empty, else the fallback.
QString firstNonEmpty(std::initializer_list<QString> candidates, const QString& fallback)
{
    // The order of the list is the order of preference. All candidates are already built when the
    // function is called, so each must guard its own missing source.
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return fallback;
}

} // namespace

InvoicePdfFonts InvoicePdfFonts::load()
{
    InvoicePdfFonts fonts;
    fonts.regular = pdfFont(PdfFace::robotoRegular);
    fonts.bold = pdfFont(PdfFace::robotoBold);
    fonts.italic = pdfFont(PdfFace::robotoItalic);
    fonts.heading = pdfFont(PdfFace::newsreaderMedium);
    return fonts;
}

pdf::Theme InvoicePdfFonts::theme() const
{
    // Only the regular and bold faces go into the theme; italic and heading have to be taken from
    // the struct itself.
    return pdf::Theme{regular, bold, {regular}};
}

QString InvoicePdfRenderer::resolvePatientTitle(const std::optional<QString>& title)
{
    const QString trimmed = title.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString key = titleKey(trimmed);
    // Whole keys are compared, not beginnings, so a text that merely starts with a known title is
    // not shortened to it.
    for (const TitleType type : {TitleType::herr, TitleType::frau, TitleType::dr, TitleType::profDr, TitleType::drMed,
                                 TitleType::prof, TitleType::empty}) {
        // A match on either the name or the label returns the label, which evens out case and
        // spacing. TitleType::empty is turned into an empty string so that callers can test for
        // "no title".
        if (key == titleKey(titleTypeName(type)) || key == titleKey(titleTypeLabel(type)))
            return type == TitleType::empty ? QString() : titleTypeLabel(type);
    }
    // "Keine Angaben" has this key because the blank is dropped. Other unknown titles are printed
    // as entered, not discarded.
    return key == u"keineangaben" ? QString() : trimmed;
}

QString InvoicePdfRenderer::patientSalutation(const std::optional<Patient>& patient)
{
    if (!patient)
        return {};
    // A title replaces the gender form instead of joining it: "Dr. med." with gender "female"
    // gives just "Dr. med.". A title that resolves to nothing falls through to the gender, and an
    // unrecognised gender gives an empty salutation.
    const QString title = resolvePatientTitle(patient->title);
    if (!title.isEmpty())
        return title;
    const QString gender = patient->gender.value_or(QString()).trimmed().toLower();
    if (gender == u"male" || gender == u"mann" || gender == u"männlich")
        return u"Herr"_s;
    if (gender == u"female" || gender == u"frau" || gender == u"weiblich")
        return u"Frau"_s;
    return {};
}

QString InvoicePdfRenderer::patientName(const std::optional<Patient>& patient,
                                        const std::optional<Prescription>& prescription, qint64 patientId)
{
    // Sources are taken whole, never mixed: a patient row with only the last name "Muster" yields
    // "Muster", even if the prescription also has a first name.
    return firstNonEmpty({patient ? joinedTrimmed(patient->firstName, patient->lastName) : QString(),
                          prescription ? joinedTrimmed(prescription->firstName, prescription->lastName) : QString()},
                         u"Patient "_s + QString::number(patientId));
}

QString InvoicePdfRenderer::patientStreetLine(const std::optional<Patient>& patient,
                                              const std::optional<Prescription>& prescription)
{
    return firstNonEmpty(
        {patient ? joinedTrimmed(patient->street, patient->houseNumber) : QString(),
         prescription ? joinedTrimmed(prescription->patientStreet, prescription->patientHouseNumber) : QString()},
        u"-"_s);
}

QString InvoicePdfRenderer::patientCityLine(const std::optional<Patient>& patient,
                                            const std::optional<Prescription>& prescription)
{
    return firstNonEmpty({patient ? joinedTrimmed(patient->zip, patient->city) : QString(),
                          prescription ? joinedTrimmed(prescription->patientZipCode, prescription->patientCity) : QString()},
                         u"-"_s);
}

QStringList InvoicePdfRenderer::letterParagraphs(const QString& text)
{
    // \s also matches line feeds, so several blank lines in a row form one separator. A single
    // line feed does not split: "a\nb\n \nc" gives "a\nb" and "c".
    static const QRegularExpression blankLine(u"\\n\\s*\\n"_s);
    QStringList paragraphs;
    for (const QString& part : text.split(blankLine)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            paragraphs << trimmed;
    }
    return paragraphs;
}

InvoicePdfRenderer::CodeSplit InvoicePdfRenderer::splitCode(const QString& description)
{
    const QString trimmed = description.trimmed();
    // The kind of separator outranks its position: in "A - B – C" the en dash is tried first and
    // found at 5, so the code is "A - B" and the text "C".
    for (const QString& separator : {u" – "_s, u" — "_s, u" - "_s}) {
        const qsizetype at = trimmed.indexOf(separator);
        // The position is also the length of the code, so 20 is its longest form. The lower bound
        // catches -1, the result for a separator that does not occur; the next separator is then
        // tried.
        if (at < 1 || at > 20)
            continue;
        const QString code = trimmed.left(at).trimmed();
        const QString rest = trimmed.mid(at + separator.size()).trimmed();
        if (!code.isEmpty() && !rest.isEmpty())
            return {code, rest};
    }
    return {QString(), trimmed};
}

QString InvoicePdfRenderer::amount(qint64 cents)
{
    return formatCentsDecimal(cents, u',');
}

QByteArray InvoicePdfRenderer::buildLetterPdf(const QString& text, bool hideStationery,
                                              const std::optional<QByteArray>& logoBytes, const Office& office,
                                              const Patient& patient) const
{
    const InvoicePdfFrame frame(office, logoBytes);
    // The address helpers take optionals. With no prescription passed along, a missing street or
    // city prints "-" at once, and a patient without name and id becomes "Patient 0".
    const std::optional<Patient> recipient = patient;
    QList<pdf::NodePtr> body;
    // With the letterhead hidden, an empty block of height 64 takes its place and keeps the
    // address block from moving up to the top margin.
    body << (hideStationery ? pdf::sizedBox(std::nullopt, 64) : frame.letterhead(false)) << pdf::sizedBox(std::nullopt, 22)
         << frame.addressBlock({.salutation = patientSalutation(recipient),
                                .name = patientName(recipient, std::nullopt, patient.id.value_or(0)),
                                .street = patientStreetLine(recipient, std::nullopt),
                                .city = patientCityLine(recipient, std::nullopt),
                                .nameSize = 10})
         << pdf::sizedBox(std::nullopt, 26)
         << pdf::text(u"Geburtstagsgruß"_s, frame.style(frame.fonts.heading, 20, frame.palette.ink))
         << pdf::sizedBox(std::nullopt, 18);
    // Splitting comes before sanitising, so the blank lines are still there to split at. Each
    // paragraph brings its own gap of 12; an empty text leaves a letter with the heading alone.
    for (const QString& paragraph : letterParagraphs(text)) {
        body << pdf::text(InvoicePdfFrame::sanitize(paragraph), frame.style(frame.fonts.regular, 11, frame.palette.ink))
             << pdf::sizedBox(std::nullopt, 12);
    }
    pdf::Document document({.title = u"Geburtstagsgruß"_s});
    // The flag must be the same one that chose the letterhead above, or the pages would mix both
    // forms of stationery.
    frame.addPages(document, body, hideStationery);
    return document.save();
}
