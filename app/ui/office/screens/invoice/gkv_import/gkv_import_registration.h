#pragma once

class QWidget;
class ServiceLocator;

// "GKV-Stammdaten importieren" over the locator's statutory master-data import service.
QWidget* createGkvStammdatenImportScreen(ServiceLocator& locator);
