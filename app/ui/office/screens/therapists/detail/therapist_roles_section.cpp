/*
 * Builds two widgets per role, a read row with tile, texts and pill and an edit row with a
 * checkbox, and lets edit mode decide which of the two is visible. The constructor creates the
 * rows once; setValues() swaps the values and render() brings the existing widgets in line with
 * them. The checkbox and a click on the edit row both end in toggle(), which only reports the wish
 * through onToggle. values_ stays as it was, so the owner has to answer with setValues() before
 * the new roles take hold.
 */
#include "app/ui/office/screens/therapists/detail/therapist_roles_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/icons/therapist_role_symbol.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// The 44 × 44 tile behind a role's icon: the text colour at 8 %, corners of 16.
class RoleTile final : public QWidget {
public:
    explicit RoleTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = ThemeHelpers::onPrimary();
        fill.setAlphaF(0.08);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 16, 16);
    }
};

} // namespace

// Both forms of a row are created up front, in the order of allTherapistRoles(), so that a change
// of mode only shows and hides widgets. Texts that depend on the values start empty and are filled
// by the closing render(), which needs all rows in place.
TherapistRolesSection::TherapistRolesSection(Values values, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), callbacks_(std::move(callbacks))
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    bool first = true;
    for (TherapistRole role : allTherapistRoles()) {
        // The enum value is the array index, so a role must have a value from 0 to 2 to fit the
        // three rows.
        Row& row = rows_[std::size_t(role)];
        if (!first) {
            // Dividers stand between rows, so three roles get two of them. They are collected
            // because render() hides them in edit mode.
            auto* divider = new TableRowDivider(std::nullopt, content);
            readDividers_ << divider;
            column->addWidget(divider);
        }
        first = false;

        row.read = new QWidget(content);
        auto* read = new QHBoxLayout(row.read);
        read->setContentsMargins(0, 6, 0, 6);
        read->setSpacing(12);
        row.tile = new RoleTile(row.read);
        auto* tileLayout = new QHBoxLayout(row.tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        row.icon = new PracticeIcon(therapistRoleSymbol(role), 22, std::nullopt, row.tile);
        tileLayout->addWidget(row.icon, 0, Qt::AlignCenter);
        read->addWidget(row.tile);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        row.readLabel = new TextBodyMedium(QString(), {}, {.weight = 600}, row.read);
        texts->addWidget(row.readLabel);
        texts->addWidget(new TextBodySmall(roleDescription(role), {.maxLines = 2}, std::nullopt, row.read));
        read->addLayout(texts, 1);
        // A layout of its own holds the pill's place at the end of the row while render() deletes
        // and recreates the pill.
        row.pillBox = new QHBoxLayout();
        row.pillBox->setContentsMargins(0, 0, 0, 0);
        read->addLayout(row.pillBox);
        column->addWidget(row.read);

        row.edit = new QWidget(content);
        row.edit->setCursor(Qt::PointingHandCursor);
        // A plain QWidget has no click signal, so the section watches the row's mouse events in
        // eventFilter().
        row.edit->installEventFilter(this);
        auto* edit = new QHBoxLayout(row.edit);
        edit->setContentsMargins(0, 4, 0, 4);
        edit->setSpacing(8);
        row.checkbox = new CheckboxDefault(false, [this, role](bool value) { toggle(role, value); }, row.edit);
        edit->addWidget(row.checkbox);
        row.editLabel = new TextBodyMedium(QString(), {}, {}, row.edit);
        edit->addWidget(row.editLabel, 1);
        column->addWidget(row.edit);
    }

    section_ = new Section(content, {.title = u"Rollen"_s, .padding = QMargins(), .subtitle = u"Funktionen in der Praxis"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    render();
}

void TherapistRolesSection::setValues(Values values)
{
    values_ = std::move(values);
    render();
}

QString TherapistRolesSection::label(TherapistRole role) const
{
    return roleLabel(role, values_.female);
}

QString TherapistRolesSection::pillText(TherapistRole role) const
{
    return values_.roles.contains(role) ? u"Aktiv"_s : u"Inaktiv"_s;
}

// Gender picks the subject and the role set picks the rest: a female therapist without the role
// gives "Die Therapeutin hat diese Rolle nicht."
QString TherapistRolesSection::pillTooltip(TherapistRole role) const
{
    return (values_.female ? u"Die Therapeutin"_s : u"Der Therapeut"_s) +
           (values_.roles.contains(role) ? u" hat diese Rolle."_s : u" hat diese Rolle nicht."_s);
}

void TherapistRolesSection::render()
{
    for (QWidget* divider : readDividers_)
        divider->setVisible(!values_.editMode);
    for (TherapistRole role : allTherapistRoles()) {
        Row& row = rows_[std::size_t(role)];
        const bool set = values_.roles.contains(role);
        row.read->setVisible(!values_.editMode);
        row.edit->setVisible(values_.editMode);
        row.readLabel->setText(label(role));
        row.editLabel->setText(label(role));
        QColor iconColor = ThemeHelpers::onPrimary();
        iconColor.setAlphaF(set ? 1.0 : 0.55);
        row.icon->setColor(iconColor);
        const QString text = pillText(role);
        const QString tooltip = pillTooltip(role);
        auto* pill = static_cast<StatusPill*>(row.pill);
        // A pill is replaced only when its label or tooltip no longer fits. If just the gender
        // changes, "Aktiv" stays equal but the tooltip goes from "Der Therapeut …" to "Die
        // Therapeutin …", so a new pill is made. The colour needs no check, as it follows from the
        // same flag as the label. On the first run row.pill is null, which the delete accepts.
        if (!pill || pill->label() != text || pill->tooltip() == nullptr || pill->tooltip()->message() != tooltip) {
            delete row.pill;
            row.pill = new StatusPill(text, set ? ThemeHelpers::statusGreen() : ThemeHelpers::statusRed(),
                                      {.tooltip = tooltip}, Scheduler::system(), row.read);
            row.pillBox->addWidget(row.pill);
        }
        row.checkbox->setValue(set);
        row.checkbox->setEnabled(values_.canEdit);
        row.edit->setCursor(values_.canEdit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

// Common end of both click paths, so the permission is checked here once for the checkbox and the
// row.
void TherapistRolesSection::toggle(TherapistRole role, bool selected)
{
    if (!values_.canEdit || !callbacks_.onToggle)
        return;
    callbacks_.onToggle(role, selected);
}

bool TherapistRolesSection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (TherapistRole role : allTherapistRoles()) {
            if (watched == rows_[std::size_t(role)].edit) {
                // The row has no new value to hand over, so the opposite of the stored state is
                // requested. Returning true afterwards ends the handling of this release.
                toggle(role, !values_.roles.contains(role));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace therapist_detail
