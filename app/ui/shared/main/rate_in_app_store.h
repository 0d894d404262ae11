#pragma once

#include <QCoro/QCoroTask>

// Asks for a rating in the app store. This desktop platform has neither an in-app review nor a store
// listing to open, so it does nothing here.
QCoro::Task<void> rateInAppStore();
