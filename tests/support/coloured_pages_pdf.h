#pragma once

// A small A4 PDF for tests: one page per colour, each painting the given part of its page (fractions of
// the page's width and height; the whole page by default).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>

inline QByteArray colouredPagesPdf(const QList<QColor>& colours, const QRectF& part = QRectF(0, 0, 1, 1))
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const double width = writer.width();
    const double height = writer.height();
    for (qsizetype i = 0; i < colours.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRectF(part.x() * width, part.y() * height, part.width() * width, part.height() * height),
                         colours[i]);
    }
    painter.end();
    return pdf;
}
