#pragma once

// Image byte conversions shared by the uploads: what the image widgets draw without conversion, shrinking
// to a longest side as JPEG, and trimming a plain border off a picture. Decoding goes through QImage (with
// the image-format plug-ins for WebP and TIFF); nothing here needs a display.

#include <optional>
#include <utility>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

// True for at least 12 bytes starting with the JPEG, PNG, GIF, BMP or WebP ("RIFF" ... "WEBP") signature;
// false otherwise (HEIC, TIFF, anything else).
bool isFlutterDecodableImage(const QByteArray& bytes);

// True when an image-format plug-in here recognises the bytes and reads a picture size from their header
// (JPEG, PNG, GIF, BMP, WebP, TIFF, ...); false for empty bytes, HEIC (no decoder on this platform) and
// anything else. Reads the header only, not the pixels.
bool hasReadableImageHeader(const QByteArray& bytes);

// Bytes the image widgets can draw: empty and drawable bytes unchanged; anything else that decodes (a
// TIFF) as JPEG of quality 90; bytes that do not decode, or any failure, unchanged.
QByteArray toDisplayableImageBytes(const QByteArray& bytes);

// The picture as JPEG of `quality`, first resized with linear interpolation when a side exceeds `maxSide`:
// scale = maxSide / the larger side (the width when both are equal), each side rounded half away from
// zero, but never below 1 pixel. None when the bytes do not decode.
std::optional<QByteArray> shrinkToJpeg(const QByteArray& bytes, int maxSide, int quality = 80);

// The picture mirrored left to right, as JPEG of `quality`, at its own size. None when the bytes do not
// decode.
std::optional<QByteArray> mirroredJpeg(const QByteArray& bytes, int quality = 90);

// shrinkToJpeg at quality 80; bytes that do not decode come back unchanged.
QByteArray compressAvatarImage(const QByteArray& bytes, int maxSide);

// The content rectangle inside a plain border: the pixel at (0, 0) sets the border colour (a pixel counts
// as border when every channel is within 24 of it, or, in an image with alpha, when both alphas are below
// 16). None for images smaller than 8 x 8, an image that is all border, or when no side of the border
// reaches 2 % of the shorter side.
std::optional<QRect> uniformBorderInsets(const QImage& image);

// The picture cropped to uniformBorderInsets, as PNG with "png" when it has an alpha channel, else as JPEG
// of quality 90 with "jpg". None when it does not decode, has no such border, or anything fails.
std::optional<std::pair<QByteArray, QString>> trimAvatarBorder(const QByteArray& bytes);
