#pragma once

// Template bodies between plain text and HTML, and the preview of a body with sample values in place of
// its placeholders. Pure text in, text out.

#include <utility>

#include <QList>
#include <QString>

#include "app/data/services/communication/email_body_format.h"

// Token → value, applied in list order.
using PlaceholderValues = QList<std::pair<QString, QString>>;

class EmailEditorUtils {
public:
    // A "<" followed by a letter and, anywhere later, a ">" in the trimmed text.
    static bool looksLikeHtml(const QString& text);
    static EmailBodyFormat inferFormat(const QString& text);
    // Empty for a blank text; else the text escaped (&, <, >), line feeds as <br>, in one pre-wrap division.
    static QString textToHtmlSource(const QString& text);
    // Styles, scripts and tags dropped, line breaks kept, bullets for list items, the common entities
    // decoded, at most two line feeds in a row, trimmed.
    static QString htmlToText(const QString& html);
    static QString convertBodyForFormat(const QString& body, EmailBodyFormat current, EmailBodyFormat target);
    static QString toRenderableHtml(const QString& text, EmailBodyFormat format);
    // The sample values with the overrides on top (same token: its value replaced in place; a new token at
    // the end), each replacing every occurrence of its token.
    static QString replacePlaceholdersWithPreviewValues(const QString& text, const PlaceholderValues& overrides);
    // The preview of a body. In HTML the override values (real practice data) are escaped first, so a
    // name holding "<" or "&" shows as written and adds no markup.
    static QString previewBodyHtml(const QString& text, EmailBodyFormat format, const PlaceholderValues& overrides);

    // &, <, >, double and single quotes as entities.
    static QString escapeHtml(const QString& text);
    // The footer of a practice that has written none, in the du or Sie form.
    static QString defaultFooterHtml(bool formal);
    static const PlaceholderValues& previewSampleValues();
};
