#pragma once

#include <QByteArray>
#include <QString>

// Control characters (CR, LF, TAB, ...) become blanks, so a value can never start a header of its own; a
// lone surrogate becomes U+FFFD.
QString sanitizeMailHeaderText(const QString& text);

// A header value whose first line already holds `used` characters (the header's name, colon and blank).
// ASCII text stays as it is, folded before a blank (CRLF and the blank) once a line would pass 78
// characters. Text that is not ASCII, holds "=?" (which a reader could decode as an encoded word) or has a
// word too long for a 998-character line becomes UTF-8 "B" words of at most 75 characters, never splitting
// a character, one per line. Control characters become blanks and lone surrogates U+FFFD first.
QByteArray encodeMimeHeaderWord(const QString& text, qsizetype used = 0);

// One plain ASCII address "local@domain.tld": no blanks, quotes, brackets, commas, semicolons or control
// characters, exactly one "@", a dot in the domain.
bool isDeliverableMailAddress(const QString& address);

// "Name <address>" or a bare address, split; the address trimmed, the name without surrounding quotes.
struct MailboxParts {
    QString name;
    QString address;
};
MailboxParts splitMailbox(const QString& mailbox);

// A mailbox header value: the display name as encodeMimeHeaderWord writes it (quoted when it holds specials
// and may stay plain), the address as it is, on a line of its own when it would pass 78 characters.
QByteArray encodeMailbox(const QString& name, const QString& address, qsizetype used = 0);
