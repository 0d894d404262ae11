#pragma once

// How a stored e-mail body becomes what the detail page shows: plain text made into HTML, the practice
// footer the backend appends split off, call-to-action links drawn as buttons (Qt's rich text knows no
// inline-block), and the initials of the header. Pure text in, text out.

#include <optional>

#include <QString>

namespace sent_email_html {

// HTML stays HTML (line breaks inside "white-space: pre-wrap" divisions become <br>); plain text is
// escaped, its line breaks become <br>, and it is wrapped in an Arial division.
QString toRenderableHtml(const QString& body);

struct ParsedEmailBody {
    QString content;
    std::optional<QString> footer;
    bool operator==(const ParsedEmailBody&) const = default;
};
// Splits off a trailing division styled "margin-top: 16px" as the footer when both parts hold something.
ParsedEmailBody parseComposedEmailBody(const QString& renderableHtml);

// Links styled "inline-block" become a one-cell table on the brand colour with a white bold label.
QString withCallToActionButtons(const QString& html);

// Initials of a name: first letters of the first two words, the first two letters of a single word, a
// single letter twice; `empty` when there is no word. Upper-cased.
QString initialsOf(const QString& name, const QString& empty = QStringLiteral("EM"));

} // namespace sent_email_html
