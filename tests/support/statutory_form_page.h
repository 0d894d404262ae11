#pragma once

// The statutory remedies form of the shared scan fixtures drawn on an A5 page at 300 dpi, each line at its
// box with its letters about as high as the box: a page the device's text recognition reads back.
#include <QFont>
#include <QImage>
#include <QPainter>

#include "tests/support/ocr_page.h"
#include "tests/support/prescription_scan_fixtures.h"

namespace lumrik::test {

inline QImage statutoryFormPage()
{
    QImage page(kA5Width, kA5Height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    for (const OcrLine& line : statutoryRemediesFormLines()) {
        QFont font(robotoFamily());
        font.setPixelSize(int(line.height * kA5Height * 0.8));
        painter.setFont(font);
        painter.drawText(QPointF(line.left * kA5Width, (line.top + line.height) * kA5Height), line.text);
    }
    return page;
}

} // namespace lumrik::test
