#pragma once

// QR codes: libqrencode in 8-bit mode, the smallest version that holds the text at the asked error
// correction level (payment codes use M, as banking apps expect; links on screen get by with L). The module matrix is kept so that a PDF can draw the modules as vector
// squares; the image is for the screens.

#include <optional>
#include <vector>

#include <QImage>
#include <QString>

struct QrCode {
    static constexpr int kQuietZoneModules = 4;

    int size = 0;              // modules per side
    std::vector<bool> modules; // row by row, true for a dark module

    bool isDark(int x, int y) const { return modules[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
    // Black modules on white, with a quiet zone of four modules on every side, `pixelsPerModule` pixels per
    // module (at least 1).
    QImage toImage(int pixelsPerModule = 4) const;
};

enum class QrErrorCorrection { low, medium };

// The code of the text's UTF-8 bytes; none when the text does not fit into any version.
std::optional<QrCode> encodeQrCode(const QString& text, QrErrorCorrection level = QrErrorCorrection::low);
