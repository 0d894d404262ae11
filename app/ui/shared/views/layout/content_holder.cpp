/*
 * The holder's layout carries the content, so a swap empties that layout first and then adds the
 * new widget to it.
 */
#include "app/ui/shared/views/layout/content_holder.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

QWidget* contentHolder(const QString& name)
{
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

void dropLayoutContent(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // Deleting the layout item leaves its widget alive, which is why the widget gets its own
        // deleteLater.
        delete item;
    }
}

void replaceHeldContent(QWidget* holder, QWidget* content)
{
    dropLayoutContent(holder->layout());
    holder->layout()->addWidget(content);
}
