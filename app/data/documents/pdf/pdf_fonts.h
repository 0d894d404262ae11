#pragma once

// The faces the documents embed. They are compiled into the program (":/pdf-fonts/...") and registered once
// per process under family names of their own ("Lumrik PDF Roboto", ...): the screens' Montserrat is
// another file of that family and the system may carry Roboto too, and a document must embed exactly these
// files. Their PostScript names stay, so a PDF reader still lists "Roboto-Regular". A face that cannot be
// registered fails the document that asks for it; nothing falls back to a system font.

#include <QByteArray>
#include <QString>

enum class PdfFace {
    robotoRegular,
    robotoBold,
    robotoItalic,
    notoSansRegular,
    notoSansBold,
    montserratRegular,
    newsreaderMedium,
};

struct PdfFont {
    // The family the face is registered under (its own family name is replaced).
    QString family;
    int weight = 400;
    bool italic = false;
    // As the face names itself ("Roboto-Regular"); what PDF readers list.
    QString postscriptName;

    bool operator==(const PdfFont&) const = default;
};

// The registered face (registered on first use; needs the application object). Throws StateError when the
// face could not be registered, then and on every later call.
PdfFont pdfFont(PdfFace face);

// Registers the TrueType data under `family`, with weight and slope as the face declares them. Throws
// StateError when the data is no font the font database takes.
PdfFont registerPdfFontData(const QByteArray& ttf, const QString& family);
