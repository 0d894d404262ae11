#pragma once

#include <QList>

class QVBoxLayout;
class QWidget;
class TabBarBlurredLayout;

// Puts `next` where `current` stood in `frame` (or adds it the first time) and becomes `current`. Each of
// `pages` starts below the bar's blurred strip, which reaches over the top of the card.
void swapTabBarLayout(QVBoxLayout* frame, TabBarBlurredLayout*& current, TabBarBlurredLayout* next,
                      const QList<QWidget*>& pages);
