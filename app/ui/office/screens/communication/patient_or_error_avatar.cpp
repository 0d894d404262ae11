/*
 * Picks the short label for a sent mail and draws it centred on a filled circle, saving and
 * restoring the painter's state so the caller's later drawing is unaffected.
 */
#include "app/ui/office/screens/communication/patient_or_error_avatar.h"

#include <QPainter>

#include "app/ui/office/screens/communication/sent_email_html.h"
#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::StringLiterals;

QString PatientOrErrorAvatar::labelFor(const SentEmailListEntry& entry)
{
    if (entry.isBulk())
        return entry.avatarLabel();
    const QString name = entry.recipients.empty() ? QString() : entry.recipients.front().name.trimmed();
    return sent_email_html::initialsOf(name, u"??"_s);
}

void PatientOrErrorAvatar::paint(QPainter& painter, const QRectF& rect, const SentEmailListEntry& entry)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // In a cell 50 high that starts at y 0, the centre is 25 and the circle starts at 25 - 16 = 9.
    const QRectF circle(rect.left(), rect.center().y() - kSize / 2.0, kSize, kSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelpers::secondaryColor());
    painter.drawEllipse(circle);
    const TextStyle style = ThemeHelpers::bodySmallOnSecondary();
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, labelFor(entry));
    painter.restore();
}
