#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace patient_import {

// A part of a workbook may inflate to at most this many bytes. A crafted archive of a few hundred
// kilobytes can inflate to gigabytes; an honest patient list stays far below.
inline constexpr qint64 kMaxWorkbookPartBytes = 64 * 1024 * 1024;

// Cells of a row never matter beyond this column for a table of at most 100 headers (see
// readWorkbookRows).
inline constexpr int kTrackedWorkbookColumns = 101;

// The cell texts of the first worksheet of an XLSX workbook ("xl/worksheets/sheet1.xml", else the first
// worksheet by name), rows without any non-blank cell left out. Shared strings, booleans ("ja"/"nein"),
// inline strings, date-styled serial numbers ("yyyy-MM-dd") and whole numbers (no decimals) read as the
// user sees them. None when the archive, the worksheet or any part above `partLimit` bytes is unreadable.
// Cells are placed by their reference; a row keeps its first kTrackedWorkbookColumns cells, and a
// non-blank cell further right stands in the last of them when that one is blank, so that blank rows and
// over-wide header rows are still told apart while a crafted reference ("XFD1") cannot blow a row up.
std::optional<QList<QStringList>> readWorkbookRows(const QByteArray& bytes, qint64 partLimit = kMaxWorkbookPartBytes);

} // namespace patient_import
