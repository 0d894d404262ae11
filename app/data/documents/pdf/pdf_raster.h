#pragma once

// The one way the program turns PDF pages into pictures: Qt PDF, loading from memory (ready at once, no
// thread of its own). Pages come on white paper: the renderer leaves the paper transparent, which turns
// black once a picture is stored as JPEG.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QImage>

// Renders the pages in order at `dotsPerInch` and hands each to `onPage` (index from 0), until it answers
// false or the pages end; the number of pages of the document. Throws FormatError when the bytes do not
// load as a PDF, StateError when a page does not render.
int renderPdfPages(const QByteArray& pdf, double dotsPerInch, const std::function<bool(int, const QImage&)>& onPage);

// The picture as PNG bytes; throws StateError when it cannot be written.
QByteArray pngBytes(const QImage& image);

// The first page at `dotsPerInch` as PNG; none for a PDF without pages. Throws as renderPdfPages, and
// StateError when the PNG cannot be written.
std::optional<QByteArray> firstPdfPageAsPng(const QByteArray& pdf, double dotsPerInch);
