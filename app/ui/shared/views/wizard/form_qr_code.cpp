/*
 * Turns a text into a grid of modules and paints the dark ones once, in the constructor, into an
 * image that paintEvent then copies to the screen. A text that cannot be encoded gives an empty
 * grid, so image_ stays null and the widget keeps its fixed size but draws nothing.
 */
#include "app/ui/shared/views/wizard/form_qr_code.h"

#include <optional>

#include <QPainter>

#include "app/data/billing/qr_code.h"
#include "app/ui/shared/theme/theme_helpers.h"

QList<QList<bool>> FormQrCode::modules(const QString& data)
{
    QList<QList<bool>> rows;
    const std::optional<QrCode> code = encodeQrCode(data);
    if (!code)
        return rows;
    for (int y = 0; y < code->size; ++y) {
        QList<bool> row;
        for (int x = 0; x < code->size; ++x)
            row.append(code->isDark(x, y));
        rows.append(row);
    }
    return rows;
}

FormQrCode::FormQrCode(const QString& data, QWidget* parent) : QWidget(parent), data_(data)
{
    setObjectName(QStringLiteral("FormQrCode"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSize, kSize);
    const QList<QList<bool>> rows = modules(data_);
    if (rows.isEmpty())
        return;
    image_ = QImage(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image_.fill(ThemeHelpers::transparent());
    QPainter painter(&image_);
    // Square modules on whole pixels, so the code stays sharp; the rest of the box stays empty around it.
    const int count = int(rows.size());
    // The division rounds down: 29 modules give 200 / 29 = 6 pixels each, 174 in all, and an
    // offset of (200 - 174) / 2 = 13. The return above keeps count from being zero.
    const int module = std::max(1, kSize / count);
    const int offset = (kSize - module * count) / 2;
    for (int y = 0; y < count; ++y) {
        for (int x = 0; x < count; ++x) {
            if (rows[y][x])
                painter.fillRect(offset + x * module, offset + y * module, module, module, ThemeHelpers::white());
        }
    }
}

void FormQrCode::paintEvent(QPaintEvent*)
{
    if (!image_.isNull())
        QPainter(this).drawImage(0, 0, image_);
}
