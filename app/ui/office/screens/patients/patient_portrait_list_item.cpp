/*
 * Paints one row of the portrait patient list straight from the table model, without a widget per
 * row. The layout works inwards from both ends: the therapist's pill is placed first at the right,
 * the avatar at the left, and the name and birth date share what remains. The pill's place comes
 * from therapistPillRect, which callers outside the painting can use too, so both agree on where
 * it is. Row height is fixed by the constants, so the contents never change it.
 */
#include "app/ui/office/screens/patients/patient_portrait_list_item.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/office/screens/shared/patient_avatar.h"
#include "app/ui/shared/main/main_nav_badge.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/utils/date_time_formatting.h"

namespace {

constexpr int kBirthdayIconSize = 20;

} // namespace

PatientPortraitListItem::PatientPortraitListItem(const PatientsTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

QSize PatientPortraitListItem::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

// Takes the whole row including the divider strip, not the item area. For a row of 360 x 69 at the
// origin the content runs from 8 to 352 across and from 8 to 52 down, so the pill ends at 352 and
// is centred on 30. The insets have to match those in paint, or the pill loses its alignment with
// avatar and text.
QRectF PatientPortraitListItem::therapistPillRect(const QRectF& rect, int row) const
{
    const PatientWithDetails* entry = model_->patientAt(row);
    if (!entry || !entry->therapist || !model_->showsTherapist())
        return {};
    const QSizeF size = StatusPill::paintedSize(entry->therapist->formattedName());
    const QRectF content = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding - kDividerHeight);
    return QRectF(content.right() - size.width(), content.center().y() - size.height() / 2, size.width(), size.height());
}

void PatientPortraitListItem::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const PatientWithDetails* entry = model_->patientAt(index.row());
    if (!entry)
        return;
    const Patient& patient = entry->patient;
    // The view hands the same painter to the other rows, so font, pen and render hints are put
    // back at the end. The early return above comes before the save and needs no restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = option.rect;
    const QRectF item(row.left(), row.top(), row.width(), row.height() - kDividerHeight);
    if (option.state & QStyle::State_MouseOver) {
        QPainterPath hover;
        hover.addRoundedRect(item, 12, 12);
        painter->fillPath(hover, ThemeHelpers::white(0.08));
    }
    const QRectF content = item.adjusted(kPadding, kPadding, -kPadding, -kPadding);

    qreal right = content.right();
    const QRectF pill = therapistPillRect(row, index.row());
    // A filled rectangle also means that the entry has a therapist, which the next lines
    // dereference.
    if (!pill.isEmpty()) {
        StatusPill::paint(*painter, pill.topLeft(), entry->therapist->formattedName(), entry->therapist->getColor());
        right = pill.left() - kPadding;
    }

    const QRectF avatar(content.left(), content.center().y() - kAvatarSize / 2.0, kAvatarSize, kAvatarSize);
    PatientAvatar::paintInitials(*painter, avatar, patientInitials(patient), ThemeHelpers::secondaryColor());
    if (model_->hasPendingProposal(index.row()))
        NavigationBadge::paintIndicator(*painter, avatar, MainNavBadge{.tone = MainNavBadgeTone::warning});

    const qreal textLeft = avatar.right() + kAvatarGap;
    // In a narrow row the pill can reach past the start of the text; the width is then 0 instead
    // of negative.
    const qreal textWidth = std::max<qreal>(0, right - textLeft);
    const TextStyle title = ThemeHelpers::titleMedium();
    const TextStyle body = ThemeHelpers::bodyMedium();
    const QFontMetricsF titleMetrics(title.font);
    const QFontMetricsF bodyMetrics(body.font);
    const qreal textHeight = titleMetrics.height() + bodyMetrics.height();
    const qreal top = content.center().y() - textHeight / 2;
    painter->setPen(ThemeHelpers::onPrimary());
    painter->setFont(title.font);
    painter->drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(patient.formattedName(), Qt::ElideRight, textWidth));
    const QString birth = patient.birthDate ? DateTimeFormatting::formattedDate(*patient.birthDate) : QString();
    const QRectF birthLine(textLeft, top + titleMetrics.height(), textWidth, bodyMetrics.height());
    painter->setFont(body.font);
    // Room for the cake is kept free on all rows, birthday or not: a text width of 200 leaves 180
    // for the date. The cake is placed after the shortened text, not after the full one.
    const QString shown = bodyMetrics.elidedText(birth, Qt::ElideRight, std::max<qreal>(0, textWidth - kBirthdayIconSize));
    painter->drawText(birthLine, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (patient.hasBirthdayToday(model_->clock())) {
        const qreal x = textLeft + bodyMetrics.horizontalAdvance(shown) + 4;
        PracticeIcon::paint(*painter,
                            QRectF(x, birthLine.center().y() - kBirthdayIconSize / 2.0, kBirthdayIconSize, kBirthdayIconSize),
                            Symbols::cake, kBirthdayIconSize, ThemeHelpers::primaryColor());
    }

    // The strip below the item belongs to the row height even on the last row, where it stays
    // blank.
    if (index.row() + 1 < model_->rowCount())
        TableRowDivider::paint(*painter, QRectF(row.left(), item.bottom(), row.width(), kDividerHeight),
                               TableRowDivider::colorFor(std::nullopt));
    painter->restore();
}
