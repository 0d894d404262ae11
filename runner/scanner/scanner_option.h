#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A scanner device as the scanner library lists it.
struct ScannerDeviceInfo {
    QString name;   // the library's device name ("test:0"): the scanner's id on the channel
    QString vendor;
    QString model;
    QString type; // "flatbed scanner", "virtual device", ...

    // Vendor, model and type as the library's own tools name a device ("Noname frontend-tester virtual
    // device"); empty when the library names none of them.
    QString displayName() const
    {
        QStringList parts;
        for (const QString& part : {vendor.trimmed(), model.trimmed(), type.trimmed()}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        return parts.join(QLatin1Char(' '));
    }
};

// One setting of an open scanner, as the scan window shows it. Values are bool (switches), int, double
// (fixed-point numbers) or QString.
struct ScannerOption {
    enum class Kind { boolean, integer, fixed, string, button, group };

    QString name;
    QString title;
    QString description;
    QString unit;    // " dpi", " mm", ... for the value's label; empty when the value has none
    Kind kind = Kind::integer;
    bool active = true;
    bool settable = true;
    int valueCount = 1;  // more than 1: an array (gamma tables), not offered in the window
    // Constraint: a range (with step, 0 = any), a list of numbers or a list of texts, or none.
    bool hasRange = false;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    QList<double> numbers;
    QStringList texts;
    QVariant value;
};
