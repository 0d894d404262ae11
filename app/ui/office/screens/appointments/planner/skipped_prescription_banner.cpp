/*
 * Builds a rounded banner from an info icon, a text and a close button, and paints its own
 * background. The text starts empty and is composed from the values each time setValues runs;
 * pressing the close button only runs the callback given to the constructor, so the owner decides
 * what closing means.
 */
#include "app/ui/office/screens/appointments/planner/skipped_prescription_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/office/screens/appointments/planner/planner_screen_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

SkippedPrescriptionBanner::SkippedPrescriptionBanner(std::function<void()> onDismiss, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"SkippedPrescriptionBanner"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new PracticeIcon(Symbols::info, 24, ThemeHelpers::onPrimary()), 0, Qt::AlignTop);
    text_ = new TextBodyMedium(QString(), {.color = ThemeHelpers::onPrimary()});
    // The stretch of 1 gives the text the spare width, while icon and close button keep their size
    // at the top.
    row->addWidget(text_, 1);
    dismiss_ = new TooltipDefault(new ButtonIcon(Symbols::close, std::move(onDismiss), ThemeHelpers::onPrimary()),
                                  u"Hinweis schließen"_s);
    row->addWidget(dismiss_, 0, Qt::AlignTop);
}

void SkippedPrescriptionBanner::setValues(const Values& values)
{
    text_->setText(planner_texts::bannerText(values.prescriptionDate, values.open, values.total, values.planPrescriptions,
                                             values.prescriptionJustCreated));
}

QString SkippedPrescriptionBanner::text() const
{
    return text_->text();
}

void SkippedPrescriptionBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded shape is filled, so whatever lies behind the banner shows at its corners.
    path.addRoundedRect(QRectF(rect()), 32, 32);
    painter.fillPath(path, ThemeHelpers::primaryColor());
}
