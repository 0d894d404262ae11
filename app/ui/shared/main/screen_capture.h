#pragma once

class QWidget;

// The layer feedback screenshots are taken of: the routed page with its sync layer, under the full-screen
// layers (lock, onboarding, import, forced update). Null while no application shows.
QWidget* screenCaptureKey();
void setScreenCaptureKey(QWidget* layer);
