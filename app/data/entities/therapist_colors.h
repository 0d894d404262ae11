#pragma once

// The therapist palette: ten light colours and their darker variants, indexed by the therapist's colour
// index (wrapped into 0…9). Tiles use the light one as background, the dark one for text and borders.

#include <array>

#include <QColor>

inline constexpr std::array<QRgb, 10> kTherapistColors{
    0x4FA571, 0x007283, 0x007AA4, 0x577DBA, 0x967CBE, 0xC97A83, 0xE0A23C, 0xE07A5E, 0x5D6BC0, 0x9B5B8F,
};
inline constexpr std::array<QRgb, 10> kTherapistDarkColors{
    0x40845A, 0x005B69, 0x006283, 0x466495, 0x786398, 0xB64C58, 0xB8822C, 0xBA5C43, 0x4A55A0, 0x7D4673,
};

inline int therapistColorIndex(qint64 index)
{
    return int(((index % 10) + 10) % 10);
}

inline QColor therapistColors(qint64 index)
{
    return QColor::fromRgb(kTherapistColors[std::size_t(therapistColorIndex(index))]);
}

inline QColor therapistDarkColors(qint64 index)
{
    return QColor::fromRgb(kTherapistDarkColors[std::size_t(therapistColorIndex(index))]);
}
