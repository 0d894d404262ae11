#pragma once

// Drives the scanner plug-in's window the way a person would, for the scanner tests.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "runner/scanner/scan_window.h"

namespace lumrik::test {

// The open scan window, if any.
inline ScanWindow* openScanWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ScanWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Sets the window's control for the scanner setting `name` as a user would; false when there is none.
inline bool setControl(ScanWindow* window, const QString& name, const QVariant& value)
{
    QWidget* control = window ? window->findChild<QWidget*>(name) : nullptr;
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        int index = combo->findData(value);
        for (int i = 0; index < 0 && i < combo->count(); ++i) {
            if (combo->itemData(i).toDouble() == value.toDouble() && value.typeId() != QMetaType::QString)
                index = i;
        }
        if (index < 0)
            return false;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(value.toBool());
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(value.toInt());
    } else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(control)) {
        decimal->setValue(value.toDouble());
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(value.toString());
        emit line->editingFinished();
    } else {
        return false;
    }
    return true;
}

} // namespace lumrik::test
