/*
 * Supplies the lock screen's warning colour and two ten-colour therapist ranges, both reached
 * through the same wrapped index.
 */
#include "app/ui/office/screens/lock/lock_colors.h"

#include <array>

#include "app/data/entities/therapist.h"

namespace {

constexpr std::array<QRgb, 10> kDarkPalette{0x40845A, 0x005B69, 0x006283, 0x466495, 0x786398,
                                            0xB64C58, 0xB8822C, 0xBA5C43, 0x4A55A0, 0x7D4673};

qint64 wrapped(qint64 index)
{
    // The remainder keeps the sign in C++, so 10 is added first: -3 gives -3, then 7, a valid
    // palette index.
    return ((index % 10) + 10) % 10;
}

} // namespace

QColor lockWarningColor()
{
    return QColor(0xC3, 0x4A, 0x36);
}

QColor lockTherapistColor(qint64 index)
{
    Therapist therapist;
    therapist.color = wrapped(index);
    return therapist.getColor();
}

QColor lockTherapistDarkColor(qint64 index)
{
    return QColor::fromRgb(kDarkPalette[std::size_t(wrapped(index))]);
}
