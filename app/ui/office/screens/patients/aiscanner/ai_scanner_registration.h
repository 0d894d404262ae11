#pragma once

#include <QWidget>

class ServiceLocator;
struct PageRouteInfo;

// The "KI-Scanner" page of `AiScannerRoute`.
QWidget* createAiScannerScreen(ServiceLocator& locator, const PageRouteInfo& route);
