/*
 * Prepares, lays out and paints the therapist cards of a list that switches between a grid of tall
 * cards and compact portrait cards. therapistCardData() turns a therapist into finished texts,
 * pills and colours, the model keeps these beside the therapists, and the delegate paints them.
 * geometryOf() computes the places of the parts for painting and for tooltips alike, so both agree
 * without stored positions. The list sets the delegate's mode and item size in relayout(), and
 * repaints when a photo arrives. Photos load on demand: paint() asks for them and shows initials
 * until they are there.
 */
#include "app/ui/office/screens/therapists/therapist_cards.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/appointmentfinder/rotation_week.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/therapist_role_symbol.h"
#include "app/ui/shared/views/images/image_thumbnails.h"

using namespace Qt::StringLiterals;

namespace {

// Indexed by the weekday number of the working hours, with 0 for Monday.
const QStringList kCardWeekdays{u"Montag"_s,  u"Dienstag"_s, u"Mittwoch"_s, u"Donnerstag"_s,
                            u"Freitag"_s, u"Samstag"_s,  u"Sonntag"_s};

QString cardRoleTooltip(TherapistRole role)
{
    switch (role) {
    case TherapistRole::physiotherapist:
        return u"Physiotherapie"_s;
    case TherapistRole::heilpraktiker:
        return u"Heilpraktiker"_s;
    case TherapistRole::sportTherapist:
        return u"Sporttherapie"_s;
    }
    // Reached by a value outside the enum; the empty text means no tooltip.
    return {};
}

// Where the parts of a card lie.
struct CardGeometry {
    QRectF photo;
    // Runs parallel to the card's roles; stays empty on compact cards, which show no badges.
    QList<QRectF> badges;
    QRectF name;
    // Runs parallel to shownPills() for the same mode, so an index fits both lists.
    QList<QRectF> pills;
    // Room for the assignments and working hours. Compact cards get one too, but nothing is
    // painted in it.
    QRectF body;
};

constexpr int kPad = 12;
constexpr qreal kBadge = 36;

// Layout, painting and tooltips all choose their pills here; a different choice in one of them
// would pair labels with the wrong rectangles.
QList<TherapistCardPill> shownPills(const TherapistCardData& card, bool compact)
{
    return compact ? card.compactPills : card.pills;
}

// Depends on nothing but its arguments, so paint() and tooltipAt() get the same places for the
// same card.
CardGeometry geometryOf(const QRect& rect, const TherapistCardData& card, bool compact)
{
    CardGeometry g;
    const QRectF r = QRectF(rect).adjusted(kPad, kPad, -kPad, -kPad);
    qreal pillTop = 0;
    qreal pillLeft = r.left();
    qreal pillRight = r.right();
    if (compact) {
        // The photo is a square as high as the padded card. A card of 440 x 120 leaves 416 x 96,
        // so the photo is 96 wide, the name starts at 120 and the pills start 44 below the card's
        // top.
        const qreal side = r.height();
        g.photo = QRectF(r.left(), r.top(), side, side);
        // One line for the name, so that two rows of pills still fit beside the photo.
        g.name = QRectF(g.photo.right() + kPad, r.top(), r.right() - g.photo.right() - kPad, 28);
        pillTop = g.name.bottom() + 4;
        pillLeft = g.name.left();
    } else {
        g.photo = QRectF(r.left(), r.top(), r.width(), r.height() * 0.38);
        qreal x = g.photo.left() + 8;
        for (std::size_t i = 0; i < card.roles.size(); ++i) {
            g.badges << QRectF(x, g.photo.top() + 8, kBadge, kBadge);
            // Steps of 42 pixels: with the photo at 12 the badges start at 20, 62 and 104.
            x += kBadge + 6;
        }
        g.name = QRectF(r.left(), g.photo.bottom() + 8, r.width(), 30);
        pillTop = g.name.bottom() + 4;
    }
    qreal x = pillLeft;
    qreal y = pillTop;
    qreal rowHeight = 0;
    for (const TherapistCardPill& pill : shownPills(card, compact)) {
        const QSizeF size = StatusPill::paintedSize(pill.label);
        // Wraps a pill that would pass the right edge, unless it is the first of its row; a pill
        // wider than the row would otherwise leave an empty row above it. Between 120 and 428,
        // pills of 180 and 150 do not fit together: the second would run from 306 to 456 and moves
        // down to 120.
        if (x > pillLeft && x + size.width() > pillRight) {
            x = pillLeft;
            y += rowHeight + 4;
        }
        g.pills << QRectF(QPointF(x, y), size);
        x += size.width() + 6;
        // Not reset on a wrap, so the height of the tallest pill so far sets the step to the next
        // row.
        rowHeight = std::max(rowHeight, size.height());
    }
    // Without pills the body starts below the name. The height is kept from going negative when
    // pills fill the card.
    const qreal bodyTop = (g.pills.isEmpty() ? pillTop : y + rowHeight) + 8;
    g.body = QRectF(r.left(), bodyTop, r.width(), std::max<qreal>(0, r.bottom() - bodyTop));
    return g;
}

void drawText(QPainter& painter, const QRectF& rect, const TextStyle& style, const QString& text, int flags)
{
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(rect, flags, text);
}

// Text limited to `lines` lines, the last one elided.
QString limitLines(const QString& text, const QFont& font, qreal width, int lines)
{
    const QFontMetricsF metrics(font);
    QStringList out;
    QString rest = text;
    while (!rest.isEmpty() && out.size() < lines) {
        // The last permitted line takes the whole rest, and eliding shortens it to the width.
        if (out.size() == lines - 1) {
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Starts with the whole rest and steps back blank by blank until it fits. If just
        // "Manuelle" fits of "Manuelle Therapie, Massage", the cut goes from 26 to 18 to 8. With
        // no blank left it goes back by single characters, which splits a long word.
        int cut = rest.size();
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width) {
            const int blank = rest.lastIndexOf(u' ', cut - 1);
            cut = blank > 0 ? blank : cut - 1;
        }
        // Takes one character even where none fits, as the line would otherwise be empty and the
        // text would not advance.
        if (cut <= 0)
            cut = 1;
        out << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    return out.join(u'\n');
}

} // namespace

// Gives five to seven lines: Monday to Friday appear even without hours, as "frei", Saturday and
// Sunday just when they have some.
QList<WorkingHoursLine> workingHoursLines(const std::vector<TherapistWorkingHour>& hours)
{
    QList<WorkingHoursLine> lines;
    for (int day = 0; day < 7; ++day) {
        std::vector<TherapistWorkingHour> ofDay;
        for (const TherapistWorkingHour& hour : hours) {
            if (hour.weekday == day)
                ofDay.push_back(hour);
        }
        if (day >= 5 && ofDay.empty())
            continue;
        // Ranges are joined in order of their start, so 8-12 stands before 13-17 however the rows
        // were stored; equal starts keep their given order.
        std::stable_sort(ofDay.begin(), ofDay.end(), [](const TherapistWorkingHour& a, const TherapistWorkingHour& b) {
            return a.startTime < b.startTime;
        });
        QStringList ranges;
        for (const TherapistWorkingHour& hour : ofDay)
            ranges << hour.startTime.toHHmm() + u"–"_s + hour.endTime.toHHmm() + u" Uhr"_s;
        lines.append({kCardWeekdays[day] + u':', ranges.isEmpty() ? u"frei"_s : ranges.join(u" und "_s)});
    }
    return lines;
}

// Does the wording and choosing up front, so that paint() has no therapist data to evaluate. The
// current time comes in as a parameter and decides which rotation week is shown.
TherapistCardData therapistCardData(const TherapistWithDetails& entry,
                                    const std::map<qint64, QString>& serviceBlockNamesById, bool hasNoAvailability,
                                    int openAbsenceRequests, const DateTime& now)
{
    const Therapist& therapist = entry.therapist;
    TherapistCardData card;
    card.id = therapist.id;
    card.name = therapist.formattedName();
    card.initials = therapist_detail::therapistInitials(therapist);
    card.imageUrl = therapist.imageUrl;
    // Outside 0 to 9 the colour stays unset, and paint() falls back to light grey.
    if (therapist.color >= 0 && therapist.color <= 9)
        card.color = therapistColors(therapist.color);
    card.badgeColor = therapistDarkColors(therapist.color);
    // The order of these checks is the order of the badges from left to right.
    if (therapist.isPhysiotherapist())
        card.roles.push_back(TherapistRole::physiotherapist);
    if (therapist.isSportTherapist())
        card.roles.push_back(TherapistRole::sportTherapist);
    if (therapist.isHeilpraktiker())
        card.roles.push_back(TherapistRole::heilpraktiker);

    const TherapistCardPill noHours{
        u"Keine Arbeitszeiten"_s, ThemeHelpers::statusRed(),
        u"Für diesen Therapeuten sind noch keine Arbeitszeiten hinterlegt — ohne sie kann der Terminplaner keine Termine vorschlagen."_s};
    const TherapistCardPill requests{
        absenceRequestPillLabel(openAbsenceRequests), ThemeHelpers::statusRed(),
        u"Der Therapeut hat Abwesenheit beantragt — im Therapeuten-Detail übernehmen oder ablehnen."_s};
    // Goes to the full pills alone; a compact card does not show that a therapist is inactive.
    if (!therapist.active) {
        card.pills << TherapistCardPill{
            u"Inaktiv"_s, ThemeHelpers::statusTeal(),
            u"Dieser Therapeut ist inaktiv — er erscheint nicht im Kalender und nicht im Therapeuten-Filter."_s};
    }
    if (hasNoAvailability) {
        card.pills << noHours;
        // The compact version carries no tooltip text, so hovering over it shows none.
        card.compactPills << TherapistCardPill{noHours.label, noHours.color, {}};
    }
    if (openAbsenceRequests > 0) {
        card.pills << requests;
        card.compactPills << requests;
    }

    // A Heilpraktiker without physiotherapy treatments is described by service blocks; other
    // therapists are described by their treatments.
    if (therapist.isHeilpraktiker() && !therapist.hasPhysioTreatments()) {
        card.assignmentsTitle = u"Heilpraktiker-Leistungen"_s;
        QList<qint64> ids = therapist.serviceBlockIdSet().values();
        // Sorted by id, so the names keep one order however the set yields its values.
        std::sort(ids.begin(), ids.end());
        QStringList names;
        for (const qint64 id : ids) {
            const auto found = serviceBlockNamesById.find(id);
            // Ids without a known name are skipped. If none is known, the text is "keine", the
            // same as for no ids.
            if (found != serviceBlockNamesById.end())
                names << found->second;
        }
        card.assignmentsText = names.isEmpty() ? u"keine"_s : names.join(u", "_s);
        card.assignmentsShortText = card.assignmentsText;
    } else {
        card.assignmentsTitle = u"Behandlungen"_s;
        QStringList names;
        QStringList shortNames;
        for (const Treatment& treatment : entry.treatments) {
            names << treatment.name;
            // A missing or empty short name falls back to the full name, so the short text leaves
            // no gaps.
            shortNames << (treatment.shortName && !treatment.shortName->isEmpty() ? *treatment.shortName : treatment.name);
        }
        card.assignmentsText = names.isEmpty() ? u"keine"_s : names.join(u", "_s);
        card.assignmentsShortText = shortNames.isEmpty() ? u"keine"_s : shortNames.join(u", "_s);
    }

    // Without a rotation the cycle is one week, and the title does not mention the current week.
    const int rotation = int(therapist.rotationWeeks.value_or(1));
    card.hoursTitle = rotation > 1 ? u"Arbeitszeiten (aktuelle Woche)"_s : u"Arbeitszeiten"_s;
    card.hours = workingHoursLines(
        workingHoursForWeek(entry, rotationWeekIndex(now, therapist.rotationAnchorDate, rotation)));
    return card;
}

// One column per 260 pixels, held between 2 and 6: a width of 500 gives 1 and becomes 2, 1100
// gives 4, 2000 gives 7 and becomes 6.
int therapistGridColumns(int width)
{
    return std::clamp(width / 260, 2, 6);
}

// Both lists must have the same order and length, since a row number is looked up in each of them;
// rowCount() follows the cards. The reset also makes the list forget failed photos.
void TherapistCardModel::setCards(std::vector<TherapistWithDetails> therapists, std::vector<TherapistCardData> cards)
{
    beginResetModel();
    therapists_ = std::move(therapists);
    cards_ = std::move(cards);
    endResetModel();
}

int TherapistCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(cards_.size());
}

QVariant TherapistCardModel::data(const QModelIndex& index, int role) const
{
    const TherapistCardData* card = cardAt(index.row());
    if (!card)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return card->name;
    return {};
}

// The pointer leads into cards_ and holds until the next setCards(). A row outside the list gives
// null.
const TherapistCardData* TherapistCardModel::cardAt(int row) const
{
    return row >= 0 && row < int(cards_.size()) ? &cards_[std::size_t(row)] : nullptr;
}

const TherapistWithDetails* TherapistCardModel::therapistAt(int row) const
{
    return row >= 0 && row < int(therapists_.size()) ? &therapists_[std::size_t(row)] : nullptr;
}

TherapistCardDelegate::TherapistCardDelegate(const TherapistCardModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

ImageThumbnails& TherapistCardDelegate::thumbnails() const
{
    return thumbnails_ ? *thumbnails_ : ImageThumbnails::shared();
}

// Returns what is cached and otherwise starts a load and returns nothing; the repaint after
// loading comes back here and finds the photo. A missing or blank address is not requested.
std::optional<QImage> TherapistCardDelegate::photoOf(const TherapistCardData& card) const
{
    const QString url = card.imageUrl.value_or(QString()).trimmed();
    if (url.isEmpty() || failedPhotos_.contains(url))
        return std::nullopt;
    ImageThumbnails& store = thumbnails();
    if (std::optional<QImage> hit = store.cached(url))
        return hit;
    // Painting happens far more often than loading, so a running request must not be started
    // again.
    if (!store.isLoading(url)) {
        // The answer may come after the delegate is gone, so the token is tested before members
        // are used.
        store.request(url, [alive = alive_.token(), this, url](const QImage& photo) {
            if (!alive)
                return;
            // Remembers the failure before the repaint below. Otherwise that repaint would request
            // the same photo again, and a broken address would keep loading and repainting.
            if (photo.isNull())
                failedPhotos_.insert(url);
            if (onPhotoLoaded_)
                onPhotoLoaded_();
        });
    }
    return std::nullopt;
}

// One size for the whole list, set by relayout(); the list relies on it through
// setUniformItemSizes().
QSize TherapistCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return itemSize_;
}

void TherapistCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TherapistCardData* card = model_->cardAt(index.row());
    if (!card)
        return;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one pixel border falls on whole pixels and stays inside the
    // item.
    const QRectF outer = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = ThemeHelpers::withAlpha(ThemeHelpers::darkCard(), 190);
    if (option.state & QStyle::State_MouseOver)
        fill = ThemeHelpers::withAlpha(ThemeHelpers::darkCard(), 230);
    p.setPen(QPen(ThemeHelpers::white(0.18), 1));
    p.setBrush(fill);
    p.drawRoundedRect(outer, 24, 24);

    const CardGeometry g = geometryOf(option.rect, *card, compact_);
    // The photo: the palette colour with the initials (a light grey without a palette colour).
    QPainterPath photo;
    photo.addRoundedRect(g.photo, compact_ ? 24 : 16, compact_ ? 24 : 16);
    p.fillPath(photo, card->color.value_or(ThemeHelpers::grey300()));
    if (const std::optional<QImage> picture = photoOf(*card)) {
        // The square thumbnail covers the photo's box, cut to its proportions around the centre.
        const qreal scale = std::max(g.photo.width() / picture->width(), g.photo.height() / picture->height());
        // The part of the thumbnail that is shown, in its own pixels. For a 200 x 200 thumbnail in
        // a box of 228 x 110 the scale is 1.14, so 200 x 96.5 pixels are used, starting about 52
        // from the top.
        const QSizeF shown(g.photo.width() / scale, g.photo.height() / scale);
        const QRectF source(QPointF((picture->width() - shown.width()) / 2, (picture->height() - shown.height()) / 2), shown);
        // The inner save and restore limit the rounded clip to the photo; badges and texts painted
        // later would be cut off by it.
        p.save();
        p.setClipPath(photo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(g.photo, *picture, source);
        p.restore();
    } else {
        QFont initialsFont = ThemeHelpers::titleLarge().font;
        // Scaled to the shorter side: a photo 96 pixels high gets initials of 30 pixels.
        initialsFont.setPixelSize(int(std::min(g.photo.height(), g.photo.width()) * 0.32));
        initialsFont.setWeight(QFont::DemiBold);
        p.setFont(initialsFont);
        p.setPen(ThemeHelpers::white(0.92));
        p.drawText(g.photo, Qt::AlignCenter, card->initials);
    }
    for (int i = 0; i < g.badges.size(); ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(card->badgeColor);
        p.drawEllipse(g.badges[i]);
        const Symbol symbol = therapistRoleSymbol(card->roles[std::size_t(i)]);
        p.setFont(ThemeHelpers::symbolFont(symbol.style, 22));
        p.setPen(Qt::white);
        p.drawText(g.badges[i], Qt::AlignCenter, QString::fromUcs4(&symbol.codePoint, 1));
    }

    const TextStyle nameStyle = (compact_ ? ThemeHelpers::titleMedium() : ThemeHelpers::titleLarge()).withColor(Qt::white);
    p.setFont(nameStyle.font);
    const QString name = QFontMetricsF(nameStyle.font).elidedText(card->name, Qt::ElideRight, g.name.width());
    drawText(p, g.name, nameStyle, name,
             compact_ ? int(Qt::AlignLeft | Qt::AlignBottom) : int(Qt::AlignLeft | Qt::AlignVCenter));

    const QList<TherapistCardPill> pills = shownPills(*card, compact_);
    for (int i = 0; i < pills.size() && i < g.pills.size(); ++i)
        StatusPill::paint(p, g.pills[i].topLeft(), pills[i].label, pills[i].color);

    if (!compact_) {
        const TextStyle label = ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7));
        const TextStyle body = ThemeHelpers::bodyMedium().withColor(Qt::white);
        const TextStyle small = ThemeHelpers::bodySmall().withColor(Qt::white);
        // The top edge moves down as the blocks are painted, while g.body keeps the lower limit
        // for the working hours.
        QRectF cursor = g.body;
        const qreal labelHeight = QFontMetricsF(label.font).height();
        const qreal bodyHeight = QFontMetricsF(body.font).height();
        const qreal smallHeight = QFontMetricsF(small.font).height();
        drawText(p, QRectF(cursor.left(), cursor.top(), cursor.width(), labelHeight), label, card->assignmentsTitle,
                 Qt::AlignLeft | Qt::AlignTop);
        cursor.setTop(cursor.top() + labelHeight + 2);
        // Cards below 300 pixels use the short names, so more of them fit into the two lines.
        const bool narrow = option.rect.width() < 300;
        const QString text =
            limitLines(narrow ? card->assignmentsShortText : card->assignmentsText, body.font, cursor.width(), 2);
        drawText(p, QRectF(cursor.left(), cursor.top(), cursor.width(), bodyHeight * 2 + 2), body, text,
                 Qt::AlignLeft | Qt::AlignTop);
        // Leaves room for two lines even when the text fills one, so the hours do not move up on
        // cards with few assignments.
        cursor.setTop(cursor.top() + bodyHeight * 2 + 10);
        drawText(p, QRectF(cursor.left(), cursor.top(), cursor.width(), labelHeight), label, card->hoursTitle,
                 Qt::AlignLeft | Qt::AlignTop);
        cursor.setTop(cursor.top() + labelHeight + 2);
        for (const WorkingHoursLine& line : card->hours) {
            if (cursor.top() + smallHeight > g.body.bottom() + 1)
                break;
            drawText(p, QRectF(cursor.left(), cursor.top(), 90, smallHeight), small, line.day,
                     Qt::AlignLeft | Qt::AlignTop);
            // The day names take the first 90 pixels; the limit of 0 covers cards narrower than
            // that.
            const QString hours =
                QFontMetricsF(small.font).elidedText(line.hours, Qt::ElideRight, std::max<qreal>(0, cursor.width() - 90));
            drawText(p, QRectF(cursor.left() + 90, cursor.top(), cursor.width() - 90, smallHeight), small, hours,
                     Qt::AlignLeft | Qt::AlignTop);
            cursor.setTop(cursor.top() + smallHeight + 1);
        }
    }
    p.restore();
}

// Computes the layout again for the given rectangle, so the point must use the same coordinates.
// Pills are tested before badges, and a place with neither gives an empty text.
QString TherapistCardDelegate::tooltipAt(const QRect& rect, const TherapistCardData& card, const QPoint& point) const
{
    const CardGeometry g = geometryOf(rect, card, compact_);
    const QList<TherapistCardPill> pills = shownPills(card, compact_);
    for (int i = 0; i < g.pills.size() && i < pills.size(); ++i) {
        if (g.pills[i].contains(point))
            return pills[i].tooltip;
    }
    for (int i = 0; i < g.badges.size(); ++i) {
        if (g.badges[i].contains(point))
            return cardRoleTooltip(card.roles[std::size_t(i)]);
    }
    return {};
}

bool TherapistCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const TherapistCardData* card = model_->cardAt(index.row());
    const QString tip = card ? tooltipAt(option.rect, *card, event->pos()) : QString();
    // Hides a tooltip left over from another part of the card; returning true marks the event as
    // handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

ResponsiveTherapistList::ResponsiveTherapistList(QWidget* parent)
    : QListView(parent), model_(new TherapistCardModel(this)), delegate_(new TherapistCardDelegate(model_, this))
{
    setObjectName(u"ResponsiveTherapistList"_s);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setFlow(QListView::LeftToRight);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    setModel(model_);
    setItemDelegate(delegate_);
    // Repainting is enough: photoOf() then finds the photo in the store, or the address among the
    // failed ones.
    delegate_->setOnPhotoLoaded([this] { viewport()->update(); });
    // New cards give addresses that failed earlier another try.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { delegate_->forgetFailedPhotos(); });
    // Hands on the row number, which the model's cardAt() and therapistAt() both understand.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (onOpen_ && index.isValid())
            onOpen_(index.row());
    });
}

// Mode and item size belong together: the delegate switches first, then relayout() gives it the
// size for that mode.
void ResponsiveTherapistList::setPortrait(bool portrait)
{
    if (portrait_ == portrait)
        return;
    portrait_ = portrait;
    delegate_->setCompact(portrait);
    relayout();
}

void ResponsiveTherapistList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
}

void ResponsiveTherapistList::relayout()
{
    const int width = viewport()->width();
    if (portrait_) {
        setViewportMargins(0, kPortraitMargin, 0, kPortraitMargin);
        // Portrait cards are at most 440 wide. With a gap of 8, a width of 1000 gives two columns
        // of 448; a width of 400 gives one cell of 400 with a card of 392.
        columns_ = std::max(1, width / (440 + kSpacing));
        const int cell = std::min(440 + kSpacing, width / columns_);
        delegate_->setItemSize(QSize(cell - kSpacing, 120));
        setGridSize(QSize(cell, 120 + kSpacing));
    } else {
        setViewportMargins(0, 0, 0, 0);
        columns_ = therapistGridColumns(width);
        // Whole cells, so that exactly `columns_` fit side by side; the gap is the cell's 8 free pixels.
        const int cell = std::max(1, width / columns_);
        const int itemWidth = cell - kSpacing;
        // The card's width is 0.8 of its height. A width of 1040 gives four cells of 260, so with
        // a gap of 8 the cards are 252 x 315 and the grid step is 260 x 323.
        delegate_->setItemSize(QSize(itemWidth, int(itemWidth / 0.8)));
        setGridSize(QSize(cell, int(itemWidth / 0.8) + kSpacing));
    }
    doItemsLayout();
}
