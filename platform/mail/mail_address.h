#pragma once

#include <QByteArray>
#include <QString>

// Control characters (CR, LF, TAB, ...) become blanks, so a value can never start a header of its own.
QString sanitizeMailHeaderText(const QString& text);

// A header value as RFC 2047 words: ASCII text stays as it is; otherwise UTF-8 "B" words of at most 75
// characters, never splitting a character, folded with CRLF and a blank. Control characters become blanks
// first.
QByteArray encodeMimeHeaderWord(const QString& text);

// One plain ASCII address "local@domain.tld": no blanks, quotes, brackets, commas, semicolons or control
// characters, exactly one "@", a dot in the domain.
bool isDeliverableMailAddress(const QString& address);

// "Name <address>" or a bare address, split; the address trimmed, the name without surrounding quotes.
struct MailboxParts {
    QString name;
    QString address;
};
MailboxParts splitMailbox(const QString& mailbox);

// A mailbox header value: the display name encoded (or quoted when it holds specials), the address as it is.
QByteArray encodeMailbox(const QString& name, const QString& address);
