#pragma once

// The plain table of a section whose rows a delegate paints: no grid, no selection, no focus frame, a
// transparent header in the section's light text colour (hidden without titles) and a fixed row height;
// and the centred text a section shows instead while it has no rows.

class QLabel;
class QString;
class QTableView;
class QWidget;

QTableView* paintedTableView(const QString& objectName, int rowHeight, bool header, QWidget* parent = nullptr);
QLabel* emptyListLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr);
