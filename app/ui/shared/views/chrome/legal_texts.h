#pragma once

#include <QList>

class QWidget;

// The widgets of the app's privacy statement and of its terms of use, each headed by its title and its
// "Stand:" line. The caller owns them.
QList<QWidget*> privacyPolicySections();
QList<QWidget*> termsSections();
