#pragma once

#include <QStringList>

// The insurer names the "Versicherung" field suggests: the statutory health insurers, then the private ones.
const QStringList& patientWizardInsurerNames();
