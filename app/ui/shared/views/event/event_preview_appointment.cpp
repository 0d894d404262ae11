#include "app/ui/shared/views/event/event_preview_appointment.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHistory{0xE889};
constexpr Symbol kAddTask{0xF23A};

} // namespace

EventPreviewAppointment::Kind EventPreviewAppointment::kindOf(const Event& event)
{
    switch (event.payload.type) {
    case CalendarEntryType::patientOld: return Kind::existing;
    case CalendarEntryType::patientNew: return Kind::planned;
    case CalendarEntryType::appointmentSuggestion: return Kind::suggestion;
    case CalendarEntryType::patientAvailable:
    case CalendarEntryType::therapistBlocked: break;
    }
    return Kind::none;
}

void EventPreviewAppointment::paint(QPainter& painter, const QRectF& tile, const Event& event, const QColor& therapistColor)
{
    const Kind kind = kindOf(event);
    if (kind == Kind::none)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = tile.adjusted(1, 1, -1, -1);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    switch (kind) {
    case Kind::existing: {
        QColor fill = therapistColor;
        fill.setAlpha(160);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 8, 8);
        PracticeIcon::paint(painter, QRectF(box.left(), box.top() + 2, box.width(), 14), kHistory, 14, ThemeHelpers::white());
        painter.setPen(ThemeHelpers::white());
        painter.drawText(box.adjusted(4, 16, -4, -2), Qt::AlignHCenter | Qt::AlignTop, u"bestehend"_s);
        break;
    }
    case Kind::planned:
        painter.setPen(Qt::NoPen);
        painter.setBrush(therapistColor);
        painter.drawRoundedRect(box, 8, 8);
        painter.setPen(ThemeHelpers::white());
        painter.drawText(box, Qt::AlignCenter, DateTimeFormatting::formattedTime(event.start));
        break;
    case Kind::suggestion: {
        painter.setPen(QPen(therapistColor, 2));
        painter.setBrush(ThemeHelpers::white());
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
        const QRectF content = box.adjusted(4, 2, -4, -2);
        PracticeIcon::paint(painter, QRectF(content.left(), content.top(), 16, content.height()), kAddTask, 14, therapistColor);
        painter.setPen(therapistColor);
        painter.drawText(content.adjusted(16, 0, 0, 0), Qt::AlignCenter, DateTimeFormatting::formattedTime(event.start));
        break;
    }
    case Kind::none: break;
    }
    painter.restore();
}

QString EventPreviewAppointment::toolTip(const Event& event, const QString& therapistName)
{
    switch (kindOf(event)) {
    case Kind::existing:
        return therapistName.isEmpty() ? u"Bestehender Termin"_s : u"Bestehender Termin bei "_s + therapistName;
    case Kind::planned: return u"Ziehen zum Verschieben · Kante ziehen: Dauer ändern · Klick zum Löschen"_s;
    case Kind::suggestion: return u"Vorgeschlagenen Termin übernehmen"_s;
    case Kind::none: break;
    }
    return {};
}
