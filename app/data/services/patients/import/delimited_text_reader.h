#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace patient_import {

// The rows of a CSV or TSV file, read leniently (libcsv's rules without its strict mode): quoted fields with
// doubled quotes, every value left as text, no failure on irregular quoting. The bytes are UTF-8 (a leading
// byte-order mark skipped) or, when they are not valid UTF-8, Latin-1. Line ends are "\n", "\r\n" or "\r";
// the delimiter is guessed from the first line (semicolon, tab or comma). Cells come as found (not
// trimmed), rows as long as they are.
QList<QStringList> readDelimitedRows(QByteArray bytes);

} // namespace patient_import
