#include "app/ui/office/main/connection_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"

QString ConnectionError::text()
{
    return QStringLiteral("Keine Verbindung: Offlinemodus");
}

ConnectionError::ConnectionError(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectionError"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    auto* label = new QLabel(text(), this);
    ThemeHelpers::titleMedium().withColor(ThemeHelpers::white()).applyTo(*label);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
}

void ConnectionError::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeHelpers::error());
}
