#pragma once

#include "app/ui/office/screens/shared/history/history_section.h"

class QWidget;
class ServiceLocator;

// What a history section reads, from the locator: the audit log's pages and the therapists' names (the
// first list within 5 seconds).
HistorySection::Dependencies historySectionDependencies(ServiceLocator& locator);

// The practice-wide history (every table, tiles open their records) in a scrolling page.
QWidget* createPracticeHistoryPage(ServiceLocator& locator);
