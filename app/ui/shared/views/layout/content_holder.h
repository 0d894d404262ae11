#pragma once

// A named, margin-free holder whose one piece of content is swapped as the data changes. The old content
// is hidden at once and deleted on the next turn: the swap may run inside one of its own signal handlers.

#include <QString>

class QLayout;
class QWidget;

QWidget* contentHolder(const QString& name);

// Takes every item out of `layout`, hiding and later deleting its widgets.
void dropLayoutContent(QLayout* layout);

// Replaces what `holder` (made by contentHolder) shows with `content`.
void replaceHeldContent(QWidget* holder, QWidget* content);
