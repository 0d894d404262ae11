#pragma once

#include <QStringList>

// The insurer names the insurer fields of the patient and prescription forms suggest, as shown to the user.
const QStringList& statutoryInsurerNames();   // 70 statutory health insurers
const QStringList& privateInsurerNames();     // 26 private health insurers
// Both lists, statutory first.
const QStringList& insurerNames();
