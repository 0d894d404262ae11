/*
 * Builds a card of copyable lines from one record and paints its tinted background. The card's
 * constructor reads the values through string() and gives each to a CopyableField; the lines are
 * not rebuilt later. textColor() colours labels, values and copy buttons alike, while a field's
 * click handler writes to the clipboard and reports it through the toast service.
 */
#include "app/ui/shared/views/wizard/dns_record_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"

// Type, name and value get a field even when missing; such a field shrinks to nothing, but the
// gaps between them stay.
DnsRecordCard::DnsRecordCard(Row record, bool dark, FieldServices services, QWidget* parent)
    : QWidget(parent), record_(std::move(record)), dark_(dark)
{
    setObjectName(QStringLiteral("DnsRecordCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    const QColor color = textColor();
    column->addWidget(new CopyableField(QStringLiteral("Typ"), string("type").toUpper(), color, services));
    column->addWidget(new HeightXS);
    column->addWidget(new CopyableField(QStringLiteral("Name"), string("name"), color, services));
    column->addWidget(new HeightXS);
    column->addWidget(new CopyableField(QStringLiteral("Wert"), string("value"), color, services));
    const QString priority = string("priority");
    // The text "null" counts as no priority, besides a missing or null value, which string()
    // returns as "".
    if (!priority.isEmpty() && priority != QStringLiteral("null")) {
        column->addWidget(new HeightXS);
        column->addWidget(new CopyableField(QStringLiteral("Priorität"), priority, color, services));
    }
}

// Checks the kind of record, then the key, then the value, so record_[key] is read only where the
// key exists.
QString DnsRecordCard::string(const char* key) const
{
    if (!record_.is_object() || !record_.contains(key) || record_[key].is_null())
        return {};
    return textForm(record_[key]);
}

QColor DnsRecordCard::textColor() const
{
    return dark_ ? ThemeHelpers::black(0.87) : ThemeHelpers::onPrimary();
}

void DnsRecordCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    const QColor tint = dark_ ? ThemeHelpers::primaryColor() : ThemeHelpers::onPrimary();
    // 255 * 0.08 is 20.4, so the tint has an alpha of 20.
    painter.fillPath(shape, ThemeHelpers::withAlpha(tint, qRound(255 * 0.08)));
}

CopyableField::CopyableField(const QString& label, const QString& value, const QColor& color, FieldServices services,
                             QWidget* parent)
    : QWidget(parent), label_(label), value_(value)
{
    setObjectName(QStringLiteral("CopyableField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Returns before any child is made, so copy_ stays null and copyButton() gives null for an
    // empty value.
    if (value_.isEmpty()) {
        setFixedSize(0, 0);
        return;
    }
    auto* name = new TextBodySmall(label_ + QStringLiteral(":"), {.color = color}, 700);
    name->setFixedWidth(74);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addSpacing(8);
    TextStyle mono;
    mono.font = QFont(QStringLiteral("monospace"));
    mono.font.setStyleHint(QFont::Monospace);
    mono.font.setPixelSize(12);
    mono.color = color;
    // Stretch 1 gives the value all width left over by the fixed label and the button.
    row->addWidget(selectableText(value_, mono), 1, Qt::AlignTop);
    row->addSpacing(8);
    // `services` is captured by value because the constructor's parameter is gone by the time of a
    // click; value_ and label_ are read at the click.
    copy_ = compactIconButton(Symbols::copy, 16, ThemeHelpers::withAlpha(color, qRound(255 * 0.75)), QSize(32, 32),
                              [this, services] {
                                  QGuiApplication::clipboard()->setText(value_);
                                  services.toastService().logInfo(this, label_ + QStringLiteral(" kopiert."));
                              });
    // The scheduler is dereferenced here, so it has to be set whenever the value is not empty.
    row->addWidget(new TooltipDefault(copy_, label_ + QStringLiteral(" kopieren"), {}, *services.scheduler), 0,
                   Qt::AlignTop);
}
