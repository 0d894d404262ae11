#pragma once

// The one process-wide slot for the question whether the current page may be left: a page with unsaved
// changes puts its question there while it is shown (the patient detail page), and keyboard shortcuts that
// leave the page ask it first.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

// Answers asynchronously whether the page may be left.
using DiscardGuard = std::function<QCoro::Task<bool>()>;

// Puts `guard` into the slot, replacing what was there.
void setActiveDiscardGuard(std::shared_ptr<const DiscardGuard> guard);
// Empties the slot, but only while it still holds `guard` (a newer page may have put its own there).
void clearActiveDiscardGuard(const std::shared_ptr<const DiscardGuard>& guard);
// True at once when the slot is empty, otherwise the guard's answer.
QCoro::Task<bool> confirmDiscardIfNeeded();
