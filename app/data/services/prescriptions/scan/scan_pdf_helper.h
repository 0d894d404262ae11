#pragma once

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>

// The first page of a PDF as a picture, so a PDF can be captured like a photo.
namespace ScanPdfHelper {

// Page 1 rendered at 200 dpi on white, as PNG; none for a PDF without pages or one that does not load
// (logged). Never throws.
QCoro::Task<std::optional<QByteArray>> firstPageAsImage(QByteArray pdf);

} // namespace ScanPdfHelper
