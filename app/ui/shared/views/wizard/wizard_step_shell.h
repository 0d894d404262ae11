#pragma once

#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"

// The frame of one wizard step: the step's symbol in a tinted square, the step label in capitals, the
// title, the subtitle and the step's content, 28 from every edge.
class WizardStepShell final : public QWidget {
    Q_OBJECT
public:
    WizardStepShell(Symbol icon, const QString& stepLabel, const QString& title, const QString& subtitle, QWidget* child,
                    QWidget* parent = nullptr);
};
