#pragma once

#include <QByteArray>

namespace lumrik::test {

// One gzip member holding `data`.
QByteArray gzip(const QByteArray& data);

// The file images of a health card as a test builds them: a header, the gzip of the document and zero
// padding up to `size` bytes (none when the file is that long already). EF.PD's header is the 2-byte
// length of the compressed document, EF.VD's four 2-byte offsets, so its document starts at byte 8.
QByteArray personalDataFile(const QByteArray& document, qsizetype size = 0);
QByteArray insuranceDataFile(const QByteArray& document, qsizetype size = 0);

// A crafted personal-data document: `depth` nested elements, each opening with one character of text,
// then a family name. With 40 100 levels its file is 384 bytes and inflates to 320 KB.
QByteArray nestedPersonDocument(int depth);

} // namespace lumrik::test
