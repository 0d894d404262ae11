#pragma once

#include <QString>

// A document scanner the runner knows: its id on the scanner channel and its display name.
struct ScannerDevice {
    QString id;
    QString name;

    friend bool operator==(const ScannerDevice&, const ScannerDevice&) = default;
};
