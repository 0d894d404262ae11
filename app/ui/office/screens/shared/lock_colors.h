#pragma once

// The colours of the lock screen and of the PIN prompts, also chosen by view models (no widget here).

#include <QColor>
#include <QtGlobal>

// The warning colour of failed attempts and cooldowns.
QColor lockWarningColor();
// The therapist palette colour of a colour index (wrapping around the ten) and its darker variant, the
// background of that therapist's PIN prompt.
QColor lockTherapistColor(qint64 index);
QColor lockTherapistDarkColor(qint64 index);
