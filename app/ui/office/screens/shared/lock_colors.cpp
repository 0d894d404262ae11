/*
 * Gets the palette colour by putting the index into a throwaway Therapist and asking it, so no
 * second palette is kept here.
 */
#include "app/ui/office/screens/shared/lock_colors.h"

#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_colors.h"

QColor lockWarningColor()
{
    return QColor(0xC3, 0x4A, 0x36);
}

QColor lockTherapistColor(qint64 index)
{
    Therapist therapist;
    therapist.color = therapistColorIndex(index);
    return therapist.getColor();
}

QColor lockTherapistDarkColor(qint64 index)
{
    return therapistDarkColors(index);
}
