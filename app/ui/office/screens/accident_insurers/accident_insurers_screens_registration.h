#pragma once

class QWidget;
class ServiceLocator;

// The accident insurers page; the practice screen shows it in its tab "Berufsgenossenschaften".
QWidget* createAccidentInsurersScreen(ServiceLocator& locator);
