#pragma once

// What the calendar's keyboard handling needs to know of the widgets, kept out of its view model.

// True when the keyboard focus sits in a field that uses the arrow keys itself.
bool textFieldHasFocus();
// Hides a tooltip still shown over a tile that is being left.
void hideCalendarToolTip();
