/*
 * Draws a tinted, rounded note with an icon, the list of skipped questions and a dismiss button.
 * The text is built once in the constructor, so other notes need a new box. The button only runs
 * the given callback; taking the box off the screen is up to its owner.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_import_info_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

QString AnamnesisImportInfoBox::textFor(const QStringList& skipped)
{
    // The entries "Alter" and "Schmerzen" end the text with "Alter, Schmerzen."; an empty list
    // would leave only the lead-in and the period, so the box makes sense only with entries.
    return u"Nicht übernommen, weil der Fragebogen das schon abfragt (Patientendaten und Beschwerden): "_s
           + skipped.join(u", "_s) + u"."_s;
}

AnamnesisImportInfoBox::AnamnesisImportInfoBox(const QStringList& skipped, std::function<void()> onDismiss,
                                               QWidget* parent)
    : QWidget(parent), text_(textFor(skipped))
{
    setObjectName(u"AnamnesisImportInfoBox"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(QString::fromUcs4(U"\U0000E88E", 1)); // info
    // The icon is a character of the symbol font, so the label must use that family to show it.
    QFont symbols(QString::fromLatin1(kSymbolsOutlinedFamily));
    symbols.setPixelSize(20);
    icon->setFont(symbols);
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, ThemeHelpers::primaryColor());
    icon->setPalette(palette);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(new TextBodySmall(text_, TextOptions{.dark = true}), 1);
    dismiss_ = new ButtonIcon(Symbol{0xE5CD}, std::move(onDismiss), ThemeHelpers::black(0.6));
    dismiss_->setToolTip(u"Hinweis ausblenden"_s);
    dismiss_->button()->setToolTip(u"Hinweis ausblenden"_s);
    row->addWidget(dismiss_, 0, Qt::AlignTop);
}

void AnamnesisImportInfoBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a pixel centres the 1 pixel border on whole pixels and keeps it inside the
    // widget: a box of 200 x 40 gets a path from 0.5 to 199.5 across and from 0.5 to 39.5 down.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 20));
    painter.setPen(QPen(ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 80), 1));
    painter.drawPath(path);
}
