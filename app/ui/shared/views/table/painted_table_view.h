#pragma once

// The plain table of a section whose rows a delegate paints: no grid, no selection, no focus frame, a
// transparent header in the section's light text colour (hidden without titles) and a fixed row height;
// and the centred text a section shows instead while it has no rows.

class QLabel;
class QListView;
class QString;
class QTableView;
class QWidget;

QTableView* paintedTableView(const QString& objectName, int rowHeight, bool header, QWidget* parent = nullptr);
// A list of rows its delegate paints, shown at its full height by the section around it: transparent, no
// frame, no selection, no scroll bars, the row under the pointer known to the delegate.
QListView* paintedListView(const QString& objectName, QWidget* parent = nullptr);
QLabel* emptyListLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr);
