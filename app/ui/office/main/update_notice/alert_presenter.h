#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/ui/shared/views/dialogs/dialogs.h"

// Shows an alert over a widget's window and answers how it closed (true: the primary button; none: it was
// dismissed). The listeners take one so that tests can answer their dialogs.
using AlertPresenter = std::function<QCoro::Task<std::optional<bool>>(QWidget* context, DialogAlert::Options options)>;

// DialogAlert::show.
AlertPresenter kitAlertPresenter();
