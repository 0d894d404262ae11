#pragma once

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>

// Bytes a document can embed as a picture: PNG and JPEG unchanged (never decoded), the first page of a PDF
// at 150 dpi as PNG, any other format the image decoder reads (GIF, BMP, TIFF, WebP, ...) as PNG. None for
// fewer than 4 bytes and for anything that cannot be converted (written to the developer log); the
// document is then built without the picture. Never throws.
QCoro::Task<std::optional<QByteArray>> pdfSafeImageBytes(QByteArray bytes);
