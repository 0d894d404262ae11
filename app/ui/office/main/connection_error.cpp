/*
 * Builds a strip with one centred label and shows or hides it by a stream of connectivity values,
 * painting its own background.
 */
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
    // One line high; the page below takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    auto* label = new QLabel(text(), this);
    ThemeHelpers::titleMedium().withColor(ThemeHelpers::white()).applyTo(*label);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    // No connectivity value has arrived yet, so the strip starts out of sight and takes no room in
    // a layout.
    hide();
}

void ConnectionError::follow(Stream<bool> online)
{
    // The value is inverted: true hides the strip, false shows it.
    online_ = online.listen([this](const bool& isOnline) { setVisible(!isOnline); });
}

void ConnectionError::paintEvent(QPaintEvent*)
{
    // Fills the whole widget, so the 8 pixel margins around the label are coloured too.
    QPainter(this).fillRect(rect(), ThemeHelpers::error());
}
