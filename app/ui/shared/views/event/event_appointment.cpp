/*
 * Draws an appointment tile in two stages: faceOf decides everything that shows, from the
 * appointment, the look and the tile rules, and paintFace turns that face into pixels. paint sits
 * in front of both and keeps the pixels as images, with the face as part of the key, so whatever
 * paintFace draws must also be in the face. The rect, badge and tooltip queries repeat the
 * geometry and conditions of the two stages and have to change together with them. Text layouts,
 * line breaks and tile images live in function-local statics shared by all tiles, and each is
 * emptied completely once it passes its limit.
 */
#include "app/ui/shared/views/event/event_appointment.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextOption>

#include "app/data/entities/therapist_colors.h"
#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/calendar/blocker_stripes_painter.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by the fill, the selection ring, the blocker stripes and the resize overlay, so their
// corners coincide.
constexpr double kRadius = 16;

const Clock& clockOf(const EventAppointmentLook& look)
{
    return look.clock ? *look.clock : Clock::system();
}

// Flattens a translucent colour onto an opaque one: each channel is top * a + bottom * (1 - a),
// and the result is opaque. A channel of 0 at alpha 125 over white gives about 0.51. The alpha of
// `bottom` is not looked at.
QColor over(const QColor& top, const QColor& bottom = ThemeHelpers::white())
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// The theme's small body font at another size and weight. Points become pixels by 4/3, cut to
// whole ones: 10 gives 13, 11 gives 14, 12 gives 16.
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
    // The returned reference points into this hash, so it holds until the next call inserts or
    // clears; draw with it at once.
    static QHash<QString, QStaticText> cache;
    // The separator character keeps neighbouring fields from running into each other, so different
    // inputs do not build the same key.
    const QString key = text + u'\x1f' + font.key() + u'\x1f' + QString::number(int(width));
    auto found = cache.find(key);
    if (found == cache.end()) {
        if (cache.size() > 4000)
            cache.clear();
        // A plain '\n' is no forced break for the text layout: "Jan\nWerner" came out as "JanWerner".
        QStaticText s(QString(text).replace(u'\n', QChar::LineSeparator));
        s.setTextWidth(width);
        s.setTextFormat(Qt::PlainText);
        // Centring works against the text width set above; without that width there would be
        // nothing to centre in.
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        s.setTextOption(option);
        // Lays the text out now for this font. The painter must carry the same font when drawing,
        // or the layout is done again; drawLines sets it first.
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
    // Text with its own breaks keeps every part as a line, each elided by itself; `lines` is not
    // consulted here, so the returned count can differ from it.
    if (parts.size() > 1) {
        for (const QString& part : parts)
            shown << fm.elidedText(part, Qt::ElideRight, width);
    } else if (lines == 1 || fm.horizontalAdvance(text) <= width) {
        shown << fm.elidedText(text, Qt::ElideRight, width);
    } else {
        // Two lines: break at the last blank that fits, the rest elided.
        int cut = int(text.size());
        // Steps back from blank to blank until the left part fits. For "one two three" with room
        // for "one two", cut goes from 13 to 7, and the second line is "three". The cut > 0 test
        // also ends the loop when no blank is left and lastIndexOf returns -1.
        while (cut > 0 && fm.horizontalAdvance(text.left(cut)) > width)
            cut = int(text.lastIndexOf(u' ', cut - 1));
        // No usable blank, as in one long word: split in the middle, so 20 characters become 10
        // and 10.
        if (cut <= 0)
            cut = int(text.size() / 2);
        shown << text.left(cut).trimmed() << fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width);
    }
    // The count is that of the lines really produced, which may be below `lines`; drawLines
    // derives the used height from it.
    return {shown.join(u'\n'), int(shown.size())};
}

// Up to `lines` lines of `text`, elided, centred in `rect` from its top; returns the height used. The
// breaking measures the text, so its result is kept per text, font, width and line count like the
// static texts: a repaint of the week shapes nothing again.
double drawLines(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, int lines)
{
    // A hidden label arrives here as 0 lines; it draws nothing and takes no height, so what
    // follows moves up.
    if (lines <= 0 || rect.width() <= 0)
        return 0;
    static QHash<QString, std::pair<QString, int>> broken;
    // The width goes in with two decimals because a fraction of a pixel can decide whether a word
    // still fits.
    const QString key = text + u'\x1f' + font.key() + u'\x1f' + QString::number(rect.width(), 'f', 2) + u'\x1f'
        + QString::number(lines);
    auto found = broken.find(key);
    // Needed on a cache hit too, for the line spacing in the returned height.
    const QFontMetricsF fm(font);
    if (found == broken.end()) {
        if (broken.size() > 4000)
            broken.clear();
        found = broken.insert(key, breakLines(text, fm, rect.width(), lines));
    }
    p.setFont(font);
    p.setPen(color);
    // The static texts have a hash of their own, so this call leaves `found` valid for the line
    // count below.
    const QStaticText& st = staticText(found->first, font, rect.width());
    p.drawStaticText(QPointF(rect.left(), rect.top()), st);
    return fm.lineSpacing() * found->second;
}

QString hhmm(const DateTime& value)
{
    return DateTimeFormatting::formattedTime(value);
}

} // namespace

// Leaves a gap of 1 px on each side, or 0.5 px left and right on narrow screens, so neighbouring
// tiles stand 2 px or 1 px apart. A slot of 2 px height or less leaves an empty box, which paint
// skips.
QRectF EventAppointment::tileRect(const QRectF& slot, bool narrowScreen)
{
    return narrowScreen ? slot.adjusted(0.5, 1, -0.5, -1) : slot.adjusted(1, 1, -1, -1);
}

// Must agree with the conditions in faceOf and the geometry in circleIn, or the reported place
// differs from the drawn circle. With pad 6 and a box ending at right 99 and bottom 59, the circle
// spans 69 to 93 across and 29 to 53 down.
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
    // One moment answers all the questions below, so the clock cannot move on between them.
    const IndicatorMoment now(clockOf(look));
    const QList<AppointmentIndicator> visible = AppointmentIndicators::visibleIndicatorsFor(details, now);
    // Being new gives a badge by itself, without any visible indicator, unless the appointment
    // counts as older past. faceOf and toolTip apply the same condition.
    const bool recent = !AppointmentIndicators::isOlderPast(details, now) && details.appointment.isRecentlyCreated(now);
    if (visible.isEmpty() && !recent)
        return std::nullopt;
    return AppointmentIndicators::badgeCountOf(visible, details, now, look.viewer);
}

std::optional<QRectF> EventAppointment::badgeRect(const QRectF& slot, const AppointmentWithDetails& details,
                                                  const EventAppointmentLook& look)
{
    const std::optional<int> count = badgeCount(details, look);
    if (!count)
        return std::nullopt;
    // Same font, padding and minimum width as the badge in paintFace, since the width follows from
    // the measured digits.
    const QFontMetricsF fm(fontOf(11, 700));
    // At least as wide as it is high, so a single digit sits in a circle; a 14 px wide number
    // gives 22 px.
    const double width = std::max(18.0, fm.horizontalAdvance(QString::number(*count)) + 8);
    const QRectF box = tileRect(slot, look.narrowScreen);
    return QRectF(box.right() - width, box.top(), width, 18);
}

QString EventAppointment::resizeOverlayText(const DateTime& start, const DateTime& end)
{
    // The cast drops seconds: 44 minutes and 59 seconds count as 44.
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(end.difference(start)).count();
    return hhmm(start) + u" – "_s + hhmm(end) + u'\n' + QString::number(minutes) + u" Min."_s;
}

void EventAppointment::paintResizeOverlay(QPainter& p, const QRectF& slot, const AppointmentWithDetails& details,
                                          const DateTime& start, const DateTime& end, bool narrowScreen)
{
    paintResizeBox(p, tileRect(slot, narrowScreen), kRadius, therapistDarkColors(details.therapist.color), start, end);
}

void EventAppointment::paintResizeBox(QPainter& p, const QRectF& box, double radius, QColor fill, const DateTime& start,
                                      const DateTime& end)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // `fill` is a copy, so the caller's colour stays as it was. Alpha 230 replaces whatever alpha
    // it had and lets the tile below show through slightly.
    fill.setAlpha(230);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, fill);
    p.setFont(fontOf(11, 600));
    p.setPen(ThemeHelpers::white());
    // Without the single-line flag, drawText honours the line break in the text and centres both
    // lines.
    p.drawText(box, Qt::AlignCenter, resizeOverlayText(start, end));
    p.restore();
}

QString EventAppointment::toolTip(const QRectF& slot, const AppointmentWithDetails& details, const EventAppointmentLook& look)
{
    // The parts are joined as rich text, so names, indicator texts and labels are escaped before
    // they go in.
    QStringList parts;
    const bool blocker = details.appointment.blocker;
    if (!blocker && tile_rules::viewSizeFor(slot.width()) != AppointmentViewSize::l)
        parts << u"<b>%1</b>"_s.arg((details.patient.formattedName() + (details.patient.deleted ? u" (gelöscht)"_s : QString())).toHtmlEscaped());
    // This is also empty for blockers, so a blocker's tooltip can hold nothing but its label.
    if (badgeCount(details, look)) {
        const IndicatorMoment now(clockOf(look));
        for (const AppointmentIndicator& i : AppointmentIndicators::visibleIndicatorsFor(details, now))
            parts << i.tooltip.toHtmlEscaped();
        if (!AppointmentIndicators::isOlderPast(details, now) && details.appointment.isRecentlyCreated(now))
            parts << u"Termin wurde vor kurzem erstellt"_s;
    }
    if (blocker) {
        // A blocker whose label does not fit carries it as its tooltip.
        const QRectF box = tileRect(slot, look.narrowScreen);
        const QString label = tile_rules::blockerLabel(details.appointment);
        // The 4 px here and the 8 px of width below are the insets of a blocker's content in
        // faceOf and paintFace.
        const int lines = tile_rules::blockerLabelLines(box.height() - 4);
        const QFontMetricsF fm(fontOf(11, 600));
        // Compares the label's length with all its lines together: 150 px of text on 2 lines of 70
        // px exceeds 140 and goes into the tooltip.
        if (lines == 0 || fm.horizontalAdvance(label) > (box.width() - 8) * lines)
            parts.prepend(label.toHtmlEscaped());
    }
    return parts.join(u"<br>"_s);
}

namespace {

// `none` means that the tile has no status circle at all, while `open` draws a small ring inside
// one.
enum class StatusIcon { none, open, check, cross, busy };

// Everything a tile's pixels depend on besides its place: decided once from the appointment and its look,
// then drawn, and the key of the tile's rendered image.
struct TileFace {
    // The size without the position, so equal tiles in different places can share one image.
    double slotWidth = 0;
    double slotHeight = 0;
    bool narrowScreen = false;
    bool dragged = false;
    bool selected = false;
    bool blocker = false;
    bool homeVisit = false;
    AppointmentViewSize size = AppointmentViewSize::l;
    QColor fill;
    QColor dark;
    QColor stripes;
    QColor nameColor;
    QColor roomColor;
    // Set on appointments with a time line; blockers draw theirs in nameColor.
    QColor rangeColor;
    QString name; // the blocker's label on blockers
    int nameLines = 0;
    QString room;
    bool hasRoom = false;
    QString range;
    StatusIcon icon = StatusIcon::none;
    QColor circleFill;
    QColor iconColor;
    QColor white;
    // -1 stands for no badge; paintFace draws one from 0 upwards.
    int badge = -1;
    QColor badgeFill;
    QColor badgeBorder;
    // paintFace does not read it, as fontOf asks the theme again. It is here so that a changed
    // theme font makes a different face and old images no longer match.
    QFont font; // the theme's base font

    // Compares every member, so a new input to the pixels takes effect in the image cache as soon
    // as it is a member.
    bool operator==(const TileFace&) const = default;
};

quint64 rgb(const QColor& c)
{
    return quint64(c.rgba64());
}

// Hashes a part of the members, which is enough: equal faces still hash equally, and the
// comparison tells apart those that collide.
size_t qHash(const TileFace& f, size_t seed = 0)
{
    seed = qHashMulti(seed, f.slotWidth, f.slotHeight, f.narrowScreen, f.dragged, f.selected, f.blocker, f.homeVisit,
                      int(f.size), rgb(f.fill), rgb(f.dark), f.name, f.nameLines, f.room, f.range);
    return qHashMulti(seed, int(f.icon), rgb(f.circleFill), rgb(f.iconColor), f.badge, rgb(f.badgeFill));
}

QRectF circleIn(const QRectF& box, AppointmentViewSize size)
{
    const double pad = size == AppointmentViewSize::s ? 4 : 6;
    return QRectF(box.right() - pad - 24, box.bottom() - pad - 24, 24, 24);
}

// The deciding stage. It draws nothing and puts no coordinate into the face, which is what lets
// tiles share images.
TileFace faceOf(const QRectF& slot, const AppointmentWithDetails& details, const EventAppointmentLook& look)
{
    const Appointment& a = details.appointment;
    // One "now" and its day for every rule of the tile.
    const IndicatorMoment now(clockOf(look));
    const QColor light = therapistColors(details.therapist.color);
    TileFace f;
    f.slotWidth = slot.width();
    f.slotHeight = slot.height();
    f.narrowScreen = look.narrowScreen;
    f.dragged = look.dragged;
    f.selected = look.selected;
    f.blocker = a.blocker;
    f.homeVisit = a.homeVisit && !a.blocker;
    f.size = tile_rules::viewSizeFor(slot.width());
    f.dark = therapistDarkColors(details.therapist.color);
    f.white = ThemeHelpers::white();
    f.font = ThemeHelpers::bodySmall().font;
    // The therapist's colour, darkened where white text would not read on it; past appointments and blockers
    // on its faded tint carry dark text instead.
    QColor fill = light;
    // The blocker test comes first, so a past blocker keeps the blocker tint. An appointment still
    // running has its end ahead and keeps the full colour.
    if (a.blocker)
        fill.setAlpha(70);
    else if (a.end.isBefore(now.now()))
        fill.setAlpha(125);
    else
        fill = ReadableColors::fillUnderWhiteText(light);
    // Flattened over white, so the contrast rules below judge the colour that is really seen and
    // not a translucent one.
    f.fill = over(fill);
    const QColor text = ReadableColors::darkenedToReadOn(ReadableColors::textOn(f.fill), f.fill);

    const QRectF box = EventAppointment::tileRect(slot, look.narrowScreen);
    if (a.blocker) {
        f.stripes = light;
        // The stripes stay translucent for painting; for the label's contrast they are laid over
        // the fill, which is the ground under a stripe.
        f.stripes.setAlpha(45);
        // Its label in the therapist's dark colour, as dark as it needs to be on the striped tint.
        f.nameColor = ReadableColors::darkenedToReadOn(f.dark, over(f.stripes, f.fill));
        const QRectF content = box.adjusted(4, 2, -4, -2);
        f.nameLines = tile_rules::blockerLabelLines(content.height());
        f.name = tile_rules::blockerLabel(a);
        f.range = tile_rules::blockerTimeRangeText(a, content.width(), content.height());
        return f; // no status circle, badge or marker on blockers
    }
    const AppointmentViewSize size = f.size;
    // paintFace repeats these insets and must keep the same values, since the time line is chosen
    // for this area. On an `l` tile a slot of 60 px gives a box of 58 and a content height of 46.
    const QRectF content = size == AppointmentViewSize::l ? box.adjusted(8, 10, -8, -2)
        : size == AppointmentViewSize::m                  ? box.adjusted(6, 10, -6, -2)
        : size == AppointmentViewSize::s                  ? box.adjusted(4, 2, -4, -2)
                                                          : box;
    // The height counts for `m` and `l` alone, and it is the box that is measured: a slot of 53 px
    // gives a box of 51 and one line, a slot of 54 px gives 52 and two.
    f.nameLines = size == AppointmentViewSize::xs ? 2
        : size == AppointmentViewSize::s          ? 1
                                                  : tile_rules::nameLinesFor(box.height());
    f.name = tile_rules::nameText(details.patient, tile_rules::nameVariantFor(size));
    f.nameColor = text;
    if (size == AppointmentViewSize::l && details.room) {
        // Kept apart from the name, so a room with an empty name still takes its line.
        f.hasRoom = true;
        f.room = details.room->name;
        f.roomColor = text;
    }
    f.range = tile_rules::timeRangeText(size, a, content.width(), content.height());
    if (!f.range.isEmpty())
        f.rangeColor = text;

    if (size != AppointmentViewSize::xs && tile_rules::showsStatusCircle(details, look.hasStatusTap)) {
        // `now` is passed as the clock, so the status is judged at the same moment as the rest of
        // the tile.
        const tile_rules::StatusLook status = tile_rules::statusLook(details, look.billedPrescriptionIds, look.hasStatusTap, now);
        const AppointmentStatus s = a.appointmentStatus();
        // A deleted patient counts as crossed whatever the status is.
        const bool crossed = details.patient.deleted || s == AppointmentStatus::didNotShowUp || s == AppointmentStatus::canceledLate;
        // The first match wins, so hovering changes the circle in the last case alone, neither on
        // crossed nor on planned appointments.
        if (crossed)
            f.circleFill = ThemeHelpers::error();
        else if (s == AppointmentStatus::planned)
            f.circleFill = ThemeHelpers::white(75 / 255.0);
        else
            f.circleFill = ThemeHelpers::black((look.statusHovered ? 75 : 30) / 255.0);
        f.iconColor = status.tone == tile_rules::StatusTone::onPrimary ? ThemeHelpers::onPrimary()
            : status.tone == tile_rules::StatusTone::white             ? ThemeHelpers::white()
                                                                       : ThemeHelpers::white(200 / 255.0);
        // Busy goes before every status. An appointment without an id cannot be in the busy set,
        // hence the test before the lookup. Completed goes before crossed, so a completed
        // appointment of a deleted patient shows the check on the error colour.
        f.icon = a.id && look.statusBusyAppointmentIds.contains(*a.id) ? StatusIcon::busy
            : s == AppointmentStatus::completed                         ? StatusIcon::check
            : crossed                                                   ? StatusIcon::cross
                                                                        : StatusIcon::open;
    }

    // The same decision as in badgeCount, made here with the moment already at hand; the two must
    // stay alike, or badgeRect and the painted badge disagree.
    const QList<AppointmentIndicator> visible = AppointmentIndicators::visibleIndicatorsFor(details, now);
    const bool recent = !AppointmentIndicators::isOlderPast(details, now) && a.isRecentlyCreated(now);
    if (!visible.isEmpty() || recent) {
        f.badge = AppointmentIndicators::badgeCountOf(visible, details, now, look.viewer);
        const IndicatorTone tone = AppointmentIndicators::badgeToneOf(visible, details, now, look.viewer);
        f.badgeFill = ReadableColors::fillUnderWhiteText(tone == IndicatorTone::urgent ? ThemeHelpers::error()
                                                         : tone == IndicatorTone::pending ? ThemeHelpers::statusTeal()
                                                                                          : ThemeHelpers::statusGreen());
        QColor border = light;
        border.setAlpha(20);
        f.badgeBorder = over(border);
    }
    return f;
}

// The drawing stage: takes its content from the face and uses `slot` for the place. It runs both
// on the real painter and on the one that fills a cached image.
void paintFace(QPainter& p, const QRectF& slot, const TileFace& f)
{
    const QRectF box = EventAppointment::tileRect(slot, f.narrowScreen);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Stays in force for every part drawn below, until the final restore.
    if (f.dragged)
        p.setOpacity(0.3);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(path, f.fill);
    // The 3 px pen is centred on the outline, so 1.5 px lie outside the box and reach past the
    // slot. The margin in paint makes room for that.
    if (f.selected)
        p.strokePath(path, QPen(f.dark, 3));

    const AppointmentViewSize size = f.size;
    if (f.blocker) {
        BlockerStripesPainter::paint(p, box, f.stripes, kRadius);
        const QRectF content = box.adjusted(4, 2, -4, -2);
        const QFontMetricsF fm(fontOf(11, 600));
        // The height of label and time line together, used to centre them as one block; a label
        // gets at most two lines.
        const double used = std::min(f.nameLines, 2) * fm.lineSpacing()
            + (f.range.isEmpty() ? 0 : QFontMetricsF(fontOf(10, 400)).lineSpacing());
        QRectF text(content.left(), content.center().y() - used / 2, content.width(), used);
        // `h` is the height really drawn, so the time line follows directly below, or starts at
        // the top when the label is hidden.
        const double h = drawLines(p, text, f.name, fontOf(11, 600), f.nameColor, f.nameLines);
        if (!f.range.isEmpty())
            drawLines(p, text.adjusted(0, h, 0, 0), f.range, fontOf(10, 400), f.nameColor, 1);
        p.restore();
        return;
    }
    const QRectF content = size == AppointmentViewSize::l ? box.adjusted(8, 10, -8, -2)
        : size == AppointmentViewSize::m                  ? box.adjusted(6, 10, -6, -2)
        : size == AppointmentViewSize::s                  ? box.adjusted(4, 2, -4, -2)
                                                          : box;
    const QFont nameFont = fontOf(12, 500);
    const QFontMetricsF fm(nameFont);
    double y = content.top();
    // The two small sizes centre the name vertically, the larger ones start at the top. On `s` the
    // name moves up by 12 px, half the circle's height, when there is a circle below it.
    if (size == AppointmentViewSize::s || size == AppointmentViewSize::xs)
        y = content.center().y() - fm.lineSpacing() * f.nameLines / 2
            - (size == AppointmentViewSize::s && f.icon != StatusIcon::none ? 12 : 0);
    // From here y runs down the tile: each text moves it on by the height it used, so a missing
    // room lets the time line move up.
    y += drawLines(p, QRectF(content.left(), y, content.width(), content.height()), f.name, nameFont, f.nameColor, f.nameLines);
    if (f.hasRoom)
        y += 2 + drawLines(p, QRectF(content.left(), y + 2, content.width(), 16), f.room, fontOf(10, 400), f.roomColor, 1);
    if (!f.range.isEmpty())
        drawLines(p, QRectF(content.left(), y, content.width(), 16), f.range, fontOf(10, 400), f.rangeColor, 1);

    // Status circle.
    if (f.icon != StatusIcon::none) {
        const QRectF circle = circleIn(box, size);
        p.setPen(Qt::NoPen);
        p.setBrush(f.circleFill);
        p.drawRoundedRect(circle, 12, 12);
        const QPointF c = circle.center();
        p.setBrush(Qt::NoBrush);
        if (f.icon == StatusIcon::busy) {
            p.setPen(QPen(f.white, 2));
            // Angles count in sixteenths of a degree: from the top, three quarters of a ring
            // clockwise, as the negative span says.
            p.drawArc(QRectF(c - QPointF(7, 7), QSizeF(14, 14)), 90 * 16, -270 * 16);
        } else {
            p.setPen(QPen(f.iconColor, 2));
            if (f.icon == StatusIcon::check) {
                // y grows downwards, so the middle point, 3 px below the centre, is the low corner
                // of the check.
                p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
            } else if (f.icon == StatusIcon::cross) {
                p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
                p.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
            } else {
                p.drawEllipse(c, 4, 4);
            }
        }
    }

    // Corner badge.
    if (f.badge >= 0) {
        const QString count = QString::number(f.badge);
        const QFontMetricsF badgeMetrics(fontOf(11, 700));
        const double width = std::max(18.0, badgeMetrics.horizontalAdvance(count) + 8);
        const QRectF badge(box.right() - width, box.top(), width, 18);
        p.setPen(QPen(f.badgeBorder, 2));
        p.setBrush(f.badgeFill);
        p.drawRoundedRect(badge, 9, 9);
        p.setPen(f.white);
        p.setFont(fontOf(11, 700));
        p.drawText(badge, Qt::AlignCenter, count);
    }

    // Home-visit marker.
    if (f.homeVisit) {
        // 16 px in size, 1 px away from the left and bottom edges of the box. The lines below draw
        // a roof and two walls around its centre.
        const QRectF marker(box.left() + 1, box.bottom() - 17, 16, 16);
        p.setPen(QPen(f.dark, 1.5));
        p.setBrush(f.white);
        p.drawEllipse(marker);
        const QPointF c = marker.center();
        p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(0, -4), c + QPointF(4, 0)});
        p.drawLine(c + QPointF(-3, 0), c + QPointF(-3, 4));
        p.drawLine(c + QPointF(3, 0), c + QPointF(3, 4));
    }
    p.restore();
}

// A rendered tile is kept per face and per where it falls within a device pixel, so blitting it gives
// the pixels painting it would; antialiased rounded paths cost far more than copying them.
struct TileImageKey {
    TileFace face;
    // The fraction of a device pixel by which the area starts after the image's origin.
    // Antialiased edges depend on it, so tiles with different fractions need images of their own.
    double phaseX = 0;
    double phaseY = 0;
    double scale = 1;
    int hints = 0;

    bool operator==(const TileImageKey&) const = default;
};

size_t qHash(const TileImageKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.face, k.phaseX, k.phaseY, k.scale, k.hints);
}

// Switching this off leaves the stored images in place; they can be used again later because their
// key covers all that shows.
bool cachesTiles = true;

} // namespace

void EventAppointment::setCachesTiles(bool on)
{
    cachesTiles = on;
}

void EventAppointment::paint(QPainter& p, const QRectF& slot, const AppointmentWithDetails& details,
                             const EventAppointmentLook& look)
{
    const QRectF box = tileRect(slot, look.narrowScreen);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // Decided afresh on every paint, as it is the key of the lookup; the image saves the drawing,
    // not the deciding.
    const TileFace face = faceOf(slot, details, look);
    const QTransform device = p.deviceTransform();
    // Only a plain scale and shift keeps a cached image exact; anything else, or a painter already faded
    // or blending otherwise, paints the tile itself.
    if (!cachesTiles || device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0
        || p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        paintFace(p, slot, face);
        return;
    }
    // Two pixels around the slot hold the selection ring and antialiasing that reach past it.
    const QRectF area = device.mapRect(slot.adjusted(-2, -2, 2, 2));
    // Rounds outwards to whole device pixels. An area from 10.25 to 130.75 gives origin 10, width
    // 121 and phase 0.25.
    const QPoint origin(int(std::floor(area.left())), int(std::floor(area.top())));
    const QSize size(int(std::ceil(area.right())) - origin.x(), int(std::ceil(area.bottom())) - origin.y());
    // Keeps a single image from filling the cache: 4096 by 4096 pixels of 4 bytes are already the
    // 64 MiB allowed for all of them.
    if (size.width() > 4096 || size.height() > 4096) {
        paintFace(p, slot, face);
        return;
    }
    // Scrolling by whole device pixels changes the origin but not the phase, so the tile finds its
    // image again.
    TileImageKey key{face, area.left() - origin.x(), area.top() - origin.y(), device.m11(), int(p.renderHints())};

    static QHash<TileImageKey, QImage> images;
    static qint64 bytes = 0;
    auto found = images.find(key);
    if (found == images.end()) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new image has undefined pixels; transparent ones let the background show around the
        // rounded corners.
        image.fill(ThemeHelpers::transparent());
        {
            // The enclosing block ends this painter before the image goes into the hash, because
            // copying an image that is still being painted on makes a deep copy.
            QPainter q(&image);
            q.setRenderHints(p.renderHints());
            // Maps as the target painter does and then shifts by the origin, in that order, so the
            // tile lands in the image at its phase.
            q.setWorldTransform(device * QTransform::fromTranslate(-origin.x(), -origin.y()));
            paintFace(q, slot, face);
        }
        // Checked before adding, so the total can pass the limit by one image. The byte count has
        // to be reset together with the hash.
        if (bytes > 64 * 1024 * 1024 || images.size() > 6000) {
            images.clear();
            bytes = 0;
        }
        bytes += image.sizeInBytes();
        found = images.insert(key, image);
    }
    p.save();
    // Cancels the painter's whole mapping to the device, including any part outside the world
    // transform. The image is then copied pixel for pixel at the whole-number origin, without
    // resampling. The inverse exists because a scale not above 0 was turned away earlier.
    p.setWorldTransform(device.inverted() * p.worldTransform());
    p.drawImage(origin, *found);
    p.restore();
}
