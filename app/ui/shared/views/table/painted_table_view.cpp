/*
 * Builds preconfigured Qt views and a placeholder label for sections whose rows are drawn by a
 * delegate. The functions set only looks and interaction; model, delegate and column widths are
 * left to the caller. With a null parent the caller owns the returned widget until it is given
 * one.
 */
#include "app/ui/shared/views/table/painted_table_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QTableView>

#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::StringLiterals;

QTableView* paintedTableView(const QString& objectName, int rowHeight, bool header, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt reports pointer moves only while a button is held, and a delegate would
    // learn of no hovered row.
    table->setMouseTracking(true);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->verticalHeader()->hide();
    // Row height comes from the hidden vertical header: hiding it removes the row labels but not
    // its section sizes.
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->horizontalHeader()->setVisible(header);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString text = ThemeHelpers::onPrimary().name();
    // The single argument fills both %1 places, so cells and header titles share one colour.
    table->setStyleSheet(u"QTableView { background: transparent; border: none; color: %1; }"
                         "QHeaderView { background: transparent; border: none; }"
                         "QHeaderView::section { background: transparent; border: none; color: %1; padding: 8px; }"_s
                             .arg(text));
    return table;
}

QListView* paintedListView(const QString& objectName, QWidget* parent)
{
    auto* list = new QListView(parent);
    list->setObjectName(objectName);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(u"QListView { background: transparent; }"_s);
    // The viewport is a widget of its own and would otherwise fill its background behind the rows.
    list->viewport()->setAutoFillBackground(false);
    return list;
}

QLabel* emptyListLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    const TextStyle body = ThemeHelpers::bodyMediumOnPrimary();
    label->setFont(body.font);
    label->setStyleSheet(u"color: %1; background: transparent; padding: 16px 0"_s.arg(body.color.name()));
    return label;
}
