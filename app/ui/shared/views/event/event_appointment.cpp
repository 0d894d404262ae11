#include "app/ui/shared/views/event/event_appointment.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextOption>

#include "app/data/entities/therapist_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/calendar/blocker_stripes_painter.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kRadius = 16;

const Clock& clockOf(const EventAppointmentLook& look)
{
    return look.clock ? *look.clock : Clock::system();
}

QColor over(const QColor& top, const QColor& bottom = ThemeHelpers::white())
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

QFont fontOf(double pointSize, int weight)
{
    QFont f = ThemeHelpers::bodySmall().font;
    f.setPixelSize(int(pointSize * 4 / 3));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Texts of tiles repeat from frame to frame; their layout is kept per text, font and width.
const QStaticText& staticText(const QString& text, const QFont& font, double width)
{
    static QHash<QString, QStaticText> cache;
    const QString key = text + u'\x1f' + font.key() + u'\x1f' + QString::number(int(width));
    auto found = cache.find(key);
    if (found == cache.end()) {
        if (cache.size() > 4000)
            cache.clear();
        QStaticText s(text);
        s.setTextWidth(width);
        s.setTextFormat(Qt::PlainText);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        s.setTextOption(option);
        s.prepare(QTransform(), font);
        found = cache.insert(key, s);
    }
    return *found;
}

// Up to `lines` lines of `text`, elided to `width`, joined by line breaks, with their count.
std::pair<QString, int> breakLines(const QString& text, const QFontMetricsF& fm, double width, int lines)
{
    QStringList shown;
    const QStringList parts = text.split(u'\n');
    if (parts.size() > 1) {
        for (const QString& part : parts)
            shown << fm.elidedText(part, Qt::ElideRight, width);
    } else if (lines == 1 || fm.horizontalAdvance(text) <= width) {
        shown << fm.elidedText(text, Qt::ElideRight, width);
    } else {
        // Two lines: break at the last blank that fits, the rest elided.
        int cut = int(text.size());
        while (cut > 0 && fm.horizontalAdvance(text.left(cut)) > width)
            cut = int(text.lastIndexOf(u' ', cut - 1));
        if (cut <= 0)
            cut = int(text.size() / 2);
        shown << text.left(cut).trimmed() << fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width);
    }
    return {shown.join(u'\n'), int(shown.size())};
}

// Up to `lines` lines of `text`, elided, centred in `rect` from its top; returns the height used. The
// breaking measures the text, so its result is kept per text, font, width and line count like the
// static texts: a repaint of the week shapes nothing again.
double drawLines(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, int lines)
{
    if (lines <= 0 || rect.width() <= 0)
        return 0;
    static QHash<QString, std::pair<QString, int>> broken;
    const QString key = text + u'\x1f' + font.key() + u'\x1f' + QString::number(rect.width(), 'f', 2) + u'\x1f'
        + QString::number(lines);
    auto found = broken.find(key);
    const QFontMetricsF fm(font);
    if (found == broken.end()) {
        if (broken.size() > 4000)
            broken.clear();
        found = broken.insert(key, breakLines(text, fm, rect.width(), lines));
    }
    p.setFont(font);
    p.setPen(color);
    const QStaticText& st = staticText(found->first, font, rect.width());
    p.drawStaticText(QPointF(rect.left(), rect.top()), st);
    return fm.lineSpacing() * found->second;
}

QString hhmm(const DateTime& value)
{
    return DateTimeFormatting::formattedTime(value);
}

} // namespace

QRectF EventAppointment::tileRect(const QRectF& slot, bool narrowScreen)
{
    return narrowScreen ? slot.adjusted(0.5, 1, -0.5, -1) : slot.adjusted(1, 1, -1, -1);
}

std::optional<QRectF> EventAppointment::statusCircleRect(const QRectF& slot, const AppointmentWithDetails& details,
                                                         const EventAppointmentLook& look)
{
    const AppointmentViewSize size = tile_rules::viewSizeFor(slot.width());
    if (size == AppointmentViewSize::xs || details.appointment.blocker
        || !tile_rules::showsStatusCircle(details, look.hasStatusTap))
        return std::nullopt;
    const QRectF box = tileRect(slot, look.narrowScreen);
    const double pad = size == AppointmentViewSize::s ? 4 : 6;
    return QRectF(box.right() - pad - 24, box.bottom() - pad - 24, 24, 24);
}

std::optional<int> EventAppointment::badgeCount(const AppointmentWithDetails& details, const EventAppointmentLook& look)
{
    if (details.appointment.blocker)
        return std::nullopt;
    const Clock& clock = clockOf(look);
    const QList<AppointmentIndicator> visible = AppointmentIndicators::visibleIndicatorsFor(details, clock);
    const bool recent = !AppointmentIndicators::isOlderPast(details, DateTime::now(clock))
        && details.appointment.isRecentlyCreated(clock);
    if (visible.isEmpty() && !recent)
        return std::nullopt;
    return AppointmentIndicators::badgeCountOf(visible, details, clock, look.viewer);
}

std::optional<QRectF> EventAppointment::badgeRect(const QRectF& slot, const AppointmentWithDetails& details,
                                                  const EventAppointmentLook& look)
{
    const std::optional<int> count = badgeCount(details, look);
    if (!count)
        return std::nullopt;
    const QFontMetricsF fm(fontOf(11, 700));
    const double width = std::max(18.0, fm.horizontalAdvance(QString::number(*count)) + 8);
    const QRectF box = tileRect(slot, look.narrowScreen);
    return QRectF(box.right() - width, box.top(), width, 18);
}

QString EventAppointment::resizeOverlayText(const DateTime& start, const DateTime& end)
{
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(end.difference(start)).count();
    return hhmm(start) + u" – "_s + hhmm(end) + u'\n' + QString::number(minutes) + u" Min."_s;
}

void EventAppointment::paintResizeOverlay(QPainter& p, const QRectF& slot, const AppointmentWithDetails& details,
                                          const DateTime& start, const DateTime& end, bool narrowScreen)
{
    const QRectF box = tileRect(slot, narrowScreen);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    QColor fill = therapistDarkColors(details.therapist.color);
    fill.setAlpha(230);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(path, fill);
    p.setFont(fontOf(11, 600));
    p.setPen(ThemeHelpers::white());
    p.drawText(box, Qt::AlignCenter, resizeOverlayText(start, end));
    p.restore();
}

QString EventAppointment::toolTip(const QRectF& slot, const AppointmentWithDetails& details, const EventAppointmentLook& look)
{
    QStringList parts;
    const bool blocker = details.appointment.blocker;
    if (!blocker && tile_rules::viewSizeFor(slot.width()) != AppointmentViewSize::l)
        parts << u"<b>%1</b>"_s.arg((details.patient.formattedName() + (details.patient.deleted ? u" (gelöscht)"_s : QString())).toHtmlEscaped());
    if (badgeCount(details, look)) {
        const Clock& clock = clockOf(look);
        for (const AppointmentIndicator& i : AppointmentIndicators::visibleIndicatorsFor(details, clock))
            parts << i.tooltip.toHtmlEscaped();
        if (!AppointmentIndicators::isOlderPast(details, DateTime::now(clock)) && details.appointment.isRecentlyCreated(clock))
            parts << u"Termin wurde vor kurzem erstellt"_s;
    }
    if (blocker) {
        // A blocker whose label does not fit carries it as its tooltip.
        const QRectF box = tileRect(slot, look.narrowScreen);
        const QString label = tile_rules::blockerLabel(details.appointment);
        const int lines = tile_rules::blockerLabelLines(box.height() - 4);
        const QFontMetricsF fm(fontOf(11, 600));
        if (lines == 0 || fm.horizontalAdvance(label) > (box.width() - 8) * lines)
            parts.prepend(label.toHtmlEscaped());
    }
    return parts.join(u"<br>"_s);
}

void EventAppointment::paint(QPainter& p, const QRectF& slot, const AppointmentWithDetails& details,
                             const EventAppointmentLook& look)
{
    const Appointment& a = details.appointment;
    const Clock& clock = clockOf(look);
    const DateTime now = DateTime::now(clock);
    const QColor light = therapistColors(details.therapist.color);
    const QColor dark = therapistDarkColors(details.therapist.color);
    const QRectF box = tileRect(slot, look.narrowScreen);
    if (box.width() <= 0 || box.height() <= 0)
        return;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (look.dragged)
        p.setOpacity(0.3);
    QColor fill = light;
    if (a.blocker)
        fill.setAlpha(70);
    else if (a.end.isBefore(now))
        fill.setAlpha(125);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(path, over(fill));
    if (look.selected)
        p.strokePath(path, QPen(dark, 3));

    const AppointmentViewSize size = tile_rules::viewSizeFor(slot.width());
    const QColor nameColor = ThemeHelpers::onSecondary();
    if (a.blocker) {
        QColor stripes = light;
        stripes.setAlpha(45);
        BlockerStripesPainter::paint(p, box, stripes, kRadius);
        const QRectF content = box.adjusted(4, 2, -4, -2);
        const int lines = tile_rules::blockerLabelLines(content.height());
        const QString range = tile_rules::blockerTimeRangeText(a, content.width(), content.height());
        const QFontMetricsF fm(fontOf(11, 600));
        const double used = std::min(lines, 2) * fm.lineSpacing() + (range.isEmpty() ? 0 : QFontMetricsF(fontOf(10, 400)).lineSpacing());
        QRectF text(content.left(), content.center().y() - used / 2, content.width(), used);
        const double h = drawLines(p, text, tile_rules::blockerLabel(a), fontOf(11, 600), dark, lines);
        if (!range.isEmpty())
            drawLines(p, text.adjusted(0, h, 0, 0), range, fontOf(10, 400), dark, 1);
    } else {
        const QRectF content = size == AppointmentViewSize::l ? box.adjusted(8, 10, -8, -2)
            : size == AppointmentViewSize::m                  ? box.adjusted(6, 10, -6, -2)
            : size == AppointmentViewSize::s                  ? box.adjusted(4, 2, -4, -2)
                                                              : box;
        const int nameLines = size == AppointmentViewSize::xs ? 2
            : size == AppointmentViewSize::s                  ? 1
                                                              : tile_rules::nameLinesFor(box.height());
        const QString name = tile_rules::nameText(details.patient, tile_rules::nameVariantFor(size));
        const QFont nameFont = fontOf(12, 500);
        const QFontMetricsF fm(nameFont);
        double y = content.top();
        if (size == AppointmentViewSize::s || size == AppointmentViewSize::xs)
            y = content.center().y() - fm.lineSpacing() * nameLines / 2 - (size == AppointmentViewSize::s && statusCircleRect(slot, details, look) ? 12 : 0);
        y += drawLines(p, QRectF(content.left(), y, content.width(), content.height()), name, nameFont, nameColor, nameLines);
        if (size == AppointmentViewSize::l && details.room) {
            const QColor roomColor = ThemeHelpers::black(0.54);
            y += 2 + drawLines(p, QRectF(content.left(), y + 2, content.width(), 16), details.room->name, fontOf(10, 400), roomColor, 1);
        }
        const QString range = tile_rules::timeRangeText(size, a, content.width(), content.height());
        if (!range.isEmpty()) {
            QColor rangeColor = ThemeHelpers::onSecondary();
            rangeColor.setAlphaF(0.85);
            drawLines(p, QRectF(content.left(), y, content.width(), 16), range, fontOf(10, 400), rangeColor, 1);
        }
    }

    // Status circle.
    if (const auto circle = statusCircleRect(slot, details, look)) {
        const tile_rules::StatusLook status = tile_rules::statusLook(details, look.billedPrescriptionIds, look.hasStatusTap, clock);
        const AppointmentStatus s = a.appointmentStatus();
        QColor circleFill;
        if (details.patient.deleted || s == AppointmentStatus::didNotShowUp || s == AppointmentStatus::canceledLate)
            circleFill = ThemeHelpers::error();
        else if (s == AppointmentStatus::planned)
            circleFill = ThemeHelpers::white(75 / 255.0);
        else
            circleFill = ThemeHelpers::black((look.statusHovered ? 75 : 30) / 255.0);
        p.setPen(Qt::NoPen);
        p.setBrush(circleFill);
        p.drawRoundedRect(*circle, 12, 12);
        const QColor iconColor = status.tone == tile_rules::StatusTone::onPrimary ? ThemeHelpers::onPrimary()
            : status.tone == tile_rules::StatusTone::white                        ? ThemeHelpers::white()
                                                                                  : ThemeHelpers::white(200 / 255.0);
        if (a.id && look.statusBusyAppointmentIds.contains(*a.id)) {
            p.setPen(QPen(ThemeHelpers::white(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(circle->center() - QPointF(7, 7), QSizeF(14, 14)), 90 * 16, -270 * 16);
        } else {
            p.setPen(QPen(iconColor, 2));
            p.setBrush(Qt::NoBrush);
            const QPointF c = circle->center();
            if (s == AppointmentStatus::completed) {
                p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
            } else if (details.patient.deleted || s == AppointmentStatus::didNotShowUp || s == AppointmentStatus::canceledLate) {
                p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
                p.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
            } else {
                p.drawEllipse(c, 4, 4);
            }
        }
    }

    // Corner badge.
    if (const auto badge = badgeRect(slot, details, look)) {
        const QList<AppointmentIndicator> visible = AppointmentIndicators::visibleIndicatorsFor(details, clock);
        const IndicatorTone tone = AppointmentIndicators::badgeToneOf(visible, details, now, look.viewer);
        const QColor badgeFill = tone == IndicatorTone::urgent ? ThemeHelpers::error()
            : tone == IndicatorTone::pending                   ? ThemeHelpers::statusTeal()
                                                               : ThemeHelpers::statusGreen();
        QColor border = light;
        border.setAlpha(20);
        p.setPen(QPen(over(border), 2));
        p.setBrush(badgeFill);
        p.drawRoundedRect(*badge, 9, 9);
        p.setPen(ThemeHelpers::white());
        p.setFont(fontOf(11, 700));
        p.drawText(*badge, Qt::AlignCenter, QString::number(*badgeCount(details, look)));
    }

    // Home-visit marker.
    if (a.homeVisit && !a.blocker) {
        const QRectF marker(box.left() + 1, box.bottom() - 17, 16, 16);
        p.setPen(QPen(dark, 1.5));
        p.setBrush(ThemeHelpers::white());
        p.drawEllipse(marker);
        const QPointF c = marker.center();
        p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(0, -4), c + QPointF(4, 0)});
        p.drawLine(c + QPointF(-3, 0), c + QPointF(-3, 4));
        p.drawLine(c + QPointF(3, 0), c + QPointF(3, 4));
    }
    p.restore();
}
