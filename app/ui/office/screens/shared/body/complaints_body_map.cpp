/*
 * Draws the open complaints on one read-only body picture and answers the pointer over it. The
 * constructor joins their strokes into one point list and filters the body widget's events:
 * hovering shows a card, a long press opens a dialog and a tap passes the patient id to
 * openComplaints_. Card and dialog both find their complaints through complaintsAt, which measures
 * in the pixel size the picture is drawn at. The press state kept between events tells a tap from
 * a long press.
 */
#include "app/ui/office/screens/shared/body/complaints_body_map.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QLineF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/entities/complaint_mapper.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kComplaintSymbol{0xE3F3};
constexpr Symbol kConfirmSymbol{0xE5CA}; // check

} // namespace

// Gives for example "Zerrung · seit 1–4 Wochen". showTooltip also compares these lines to decide
// whether the card on screen still fits.
QString complaintSummaryLine(const Complaint& complaint)
{
    QStringList parts{complaint.description.isEmpty() ? u"Ohne Beschreibung"_s : complaint.description};
    if (!complaint.complaintDuration.isEmpty())
        parts << u"seit "_s + complaint.complaintDuration;
    return parts.join(u" · "_s);
}

ComplaintTooltipCard::ComplaintTooltipCard(const std::vector<Complaint>& complaints, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"ComplaintTooltipCard"_s);
    // Keeps the card from taking the pointer: otherwise a quick move onto it would send the body a
    // Leave, which removes the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    // Room for the shadow around the card.
    column->setContentsMargins(16 + 8, 10 + 6, 16 + 8, 10 + 10);
    column->setSpacing(0);
    for (const Complaint& complaint : complaints) {
        lines_ << complaintSummaryLine(complaint);
        const TextStyle style = ThemeHelpers::bodyMedium().withPixelSize(13).withColor(ThemeHelpers::onPrimary());
        auto* text = new BaseText(lines_.last(), style, style);
        text->setContentsMargins(0, 0, 0, 2);
        column->addWidget(text);
    }
    // The card is placed freely in the window, where no layout would give it a size.
    adjustSize();
}

void ComplaintTooltipCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The insets match the shadow's reach: it spreads 8 pixels and sits 2 lower, so it needs 8 at
    // the sides, 8 - 2 = 6 above and 8 + 2 = 10 below.
    const QRectF card = QRectF(rect()).adjusted(8, 6, -8, -10);
    // A soft shadow: black at about a quarter, two pixels down, spread over eight.
    for (int i = 8; i > 0; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, 2).adjusted(-i, -i, i, i), 16 + i, 16 + i);
        // The alpha grows inwards, from 1 for the outermost layer (i = 8) to 14 for the innermost
        // (i = 1). The layers overlap, so the shadow darkens steadily towards the card.
        painter.fillPath(shadow, QColor(0, 0, 0, int(66.0 / 8.0 * (9 - i) / 4.5)));
    }
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    painter.fillPath(path, QColor(0xC3, 0x4A, 0x36));
}

ComplaintsBodyMap::ComplaintsBodyMap(std::vector<Complaint> complaints, std::vector<PainArea>,
                                     std::optional<qint64> patientId, std::function<void(qint64)> openComplaints,
                                     Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), complaints_(std::move(complaints)), patientId_(patientId),
      openComplaints_(std::move(openComplaints)), scheduler_(scheduler)
{
    setObjectName(u"ComplaintsBodyMap"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 80);
    BodyWidget::Points points;
    bool any = false;
    for (const Complaint& complaint : complaints_) {
        if (complaint.isCompleted || complaint.deleted)
            continue;
        // Counts open complaints even if nothing was drawn for them: the map then shows an undrawn
        // body instead of the empty-list text.
        any = true;
        const BodyWidget::Points own = ComplaintMapper::toNormalizedPoints(complaint);
        if (own.isEmpty())
            continue;
        // The null separates two complaints; without it the painter would join the last point of
        // one to the first of the next.
        if (!points.isEmpty())
            points.append(std::nullopt);
        points.append(own);
    }
    if (!any) {
        layout->addWidget(new TextEmptyList(u"Noch keine Beschwerden vorhanden."_s, kComplaintSymbol, ThemeHelpers::onPrimary()),
                          0, Qt::AlignCenter);
        return;
    }
    auto* column = new QWidget;
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* box = new BodyMapBox(points, {.strokeWidth = 18, .height = kMapHeight});
    body_ = box->body();
    // Without tracking Qt sends moves only while a button is held, and hovering would show no
    // card.
    body_->setMouseTracking(true);
    body_->setCursor(Qt::PointingHandCursor);
    body_->installEventFilter(this);
    inner->addWidget(box, 0, Qt::AlignHCenter);
    auto* captions = new QHBoxLayout;
    captions->addStretch(1);
    captions->addWidget(new TextBodyMedium(u"Vorne"_s, TextOptions{.color = ThemeHelpers::onPrimary()}));
    captions->addSpacing(150);
    captions->addWidget(new TextBodyMedium(u"Hinten"_s, TextOptions{.color = ThemeHelpers::onPrimary()}));
    captions->addStretch(1);
    inner->addLayout(captions);
    inner->addSpacing(16);
    layout->addWidget(new Section(column, {.title = u"Beschwerden"_s, .padding = QMargins(16, 8, 16, 16), .icon = kComplaintSymbol,
                                           .subtitle = subtitleFor(complaints_)}));
}

// The card is a child of the window, not of this widget, so it would otherwise stay behind.
ComplaintsBodyMap::~ComplaintsBodyMap()
{
    removeTooltip();
}

// Hidden at once because deleteLater waits for the event loop. Clearing the pointer makes a second
// call harmless.
void ComplaintsBodyMap::removeTooltip()
{
    if (tooltip_) {
        tooltip_->hide();
        tooltip_->deleteLater();
    }
    tooltip_ = nullptr;
}

void ComplaintsBodyMap::showTooltip(const QPointF& local, const QPointF& at)
{
    const std::vector<Complaint> hits = complaintsAt(complaints_, local);
    if (hits.empty()) {
        removeTooltip();
        return;
    }
    QStringList lines;
    for (const Complaint& complaint : hits)
        lines << complaintSummaryLine(complaint);
    // As a child of the window the card can reach beyond this widget without being clipped.
    QWidget* host = window();
    // Every pointer move lands here: the same complaints keep their card, which only moves.
    if (!tooltip_ || tooltip_->lines() != lines) {
        removeTooltip();
        tooltip_ = new ComplaintTooltipCard(hits, host);
    }
    // The card's own margins hold the shadow: its visible edge lands at pointer + (14, -10).
    tooltip_->move(host->mapFromGlobal(at.toPoint()) + QPoint(14 - 8, -10 - 6));
    tooltip_->show();
    tooltip_->raise();
}

// Two open and one completed complaint give "2 aktive Beschwerden · 1 abgeschlossen"; a count of
// zero is left out.
QString ComplaintsBodyMap::subtitleFor(const std::vector<Complaint>& complaints)
{
    int open = 0;
    int done = 0;
    for (const Complaint& complaint : complaints) {
        if (complaint.deleted)
            continue;
        (complaint.isCompleted ? done : open) += 1;
    }
    QStringList parts;
    if (open > 0)
        parts << QString::number(open) + u" aktive Beschwerde"_s + (open == 1 ? QString() : u"n"_s);
    if (done > 0)
        parts << QString::number(done) + u" abgeschlossen"_s;
    return parts.join(u" · "_s);
}

// Projects p onto the line and clamps the foot to the segment. For a = (0, 0) and b = (10, 0), p =
// (3, 4) has t = 0.3 and distance 4; p = (13, 4) is clamped to b and has distance 5.
qreal ComplaintsBodyMap::distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const qreal lengthSquared = d.x() * d.x() + d.y() * d.y();
    // Coinciding points have no direction, and the division below would be by zero.
    if (lengthSquared < 0.000001)
        return QLineF(p, a).length();
    const qreal t = std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0);
    return QLineF(p, a + t * d).length();
}

std::vector<Complaint> ComplaintsBodyMap::complaintsAt(const std::vector<Complaint>& complaints, const QPointF& local)
{
    const qreal width = BodyWidget::widthFor(kMapHeight);
    std::vector<Complaint> hits;
    // While a button is held, moves also arrive from outside the body; they must not hit strokes
    // near its edge.
    if (local.x() < 0 || local.y() < 0 || local.x() > width || local.y() > kMapHeight)
        return hits;
    for (const Complaint& complaint : complaints) {
        if (complaint.isCompleted || complaint.deleted)
            continue;
        const BodyWidget::Points points =
            BodyWidget::scaled(ComplaintMapper::toNormalizedPoints(complaint), QSizeF(width, kMapHeight));
        // A pair with a null is the gap between strokes and cannot be hit. The break lists a
        // complaint once, however many of its segments are near.
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            if (points[i] && points[i + 1] && distanceToSegment(local, *points[i], *points[i + 1]) <= kHitDistance) {
                hits.push_back(complaint);
                break;
            }
        }
    }
    return hits;
}

QStringList ComplaintsBodyMap::detailLines(const Complaint& complaint)
{
    QStringList lines;
    // Tests whether a level is present, so a level of 0 still gives a line.
    if (complaint.painLevel)
        lines << u"Schmerzstärke: "_s + QString::number(*complaint.painLevel) + u"/10"_s;
    if (!complaint.painCharacter.isEmpty())
        lines << u"Schmerzcharakter: "_s + complaint.painCharacter.join(u", "_s);
    return lines;
}

QString ComplaintsBodyMap::dialogTitleFor(size_t count)
{
    return count == 1 ? u"Beschwerde"_s : u"Beschwerden an dieser Stelle"_s;
}

void ComplaintsBodyMap::showComplaintsAt(const QPointF& local)
{
    const std::vector<Complaint> hits = complaintsAt(complaints_, local);
    if (hits.empty())
        return;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (size_t i = 0; i < hits.size(); ++i) {
        if (i > 0)
            column->addSpacing(16);
        column->addWidget(new TextTitleSmall(complaintSummaryLine(hits[i]), TextOptions{.color = ThemeHelpers::onPrimary()}));
        const QStringList lines = detailLines(hits[i]);
        if (!lines.isEmpty())
            column->addWidget(new TextBodyMedium(lines.join(u'\n'), TextOptions{.color = ThemeHelpers::onPrimary()}));
    }
    detach(DialogAlert::show(this, {.title = dialogTitleFor(hits.size()),
                                    .content = content,
                                    .maxWidth = 380,
                                    .primaryLabel = u"Alles klar"_s,
                                    .cancelLabel = QString(),
                                    .primaryIcon = kConfirmSymbol}));
}

// Returning true keeps the event from the body widget, false lets it through.
bool ComplaintsBodyMap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != body_)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (pressedAt_ && QLineF(*pressedAt_, move->position()).length() > kLongPressSlop)
            longPress_.cancel();
        if (longPressed_)
            return true;
        showTooltip(move->position(), move->globalPosition());
        return false;
    }
    case QEvent::Leave:
        removeTooltip();
        return false;
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        pressedAt_ = press->position();
        longPressed_ = false;
        longPress_ = scheduler_.singleShot(kLongPressDelay, [this] {
            // Set before anything opens, so that the coming release is not taken for a tap. This
            // holds even where no complaint is hit and no dialog appears.
            longPressed_ = true;
            removeTooltip();
            if (pressedAt_)
                showComplaintsAt(*pressedAt_);
        });
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // A release before the delay has run out must stop the timer, or the dialog would follow
        // the tap.
        longPress_.cancel();
        pressedAt_.reset();
        // The press that opened the dialog is no tap.
        if (std::exchange(longPressed_, false))
            return true;
        removeTooltip();
        // Without a patient or a handler a tap only removes the card.
        if (patientId_ && openComplaints_)
            openComplaints_(*patientId_);
        return true;
    }
    default:
        return false;
    }
}
