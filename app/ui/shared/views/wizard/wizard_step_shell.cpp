/*
 * Stacks the parts of a wizard step in one column: a painted icon square, the step label, title
 * and subtitle, then the content passed in. All of it happens in the constructor, and no pointer
 * to a part is kept, so a changed text or icon needs a new shell. The column's own spacing is 0;
 * the gaps come from the spacer widgets between the parts.
 */
#include "app/ui/shared/views/wizard/wizard_step_shell.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// Needs no Q_OBJECT, as it has no signals or slots; it just paints the symbol at 30 in the middle
// of a 60 × 60 tinted square.
class IconSquare final : public QWidget {
public:
    explicit IconSquare(Symbol icon) : icon_(icon) { setFixedSize(60, 60); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 18, 18);
        painter.fillPath(shape, ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), qRound(255 * 0.14)));
        PracticeIcon::paint(painter, QRectF(rect()), icon_, 30, ThemeHelpers::primaryColor());
    }

private:
    Symbol icon_;
};

} // namespace

WizardStepShell::WizardStepShell(Symbol icon, const QString& stepLabel, const QString& title, const QString& subtitle,
                                 QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WizardStepShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    // The alignment holds the square at the left edge of the wider column.
    column->addWidget(new IconSquare(icon), 0, Qt::AlignLeft);
    column->addWidget(new HeightM);
    TextStyle step = ThemeHelpers::bodySmall().withColor(ThemeHelpers::primaryColor());
    step.font.setWeight(QFont::Bold);
    step.font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    column->addWidget(new BaseText(stepLabel.toUpper(), step, step));
    column->addWidget(new HeightXS);
    column->addWidget(new TextTitleLarge(title, {.dark = true}));
    column->addWidget(new HeightXS);
    column->addWidget(new TextBodyMedium(
        subtitle, {.dark = true,
                   .color = ThemeHelpers::withAlpha(ThemeHelpers::onPrimaryContainer(), qRound(255 * 0.8))}));
    column->addWidget(new HeightL);
    // Adding the content to the layout makes the shell its parent, so it is deleted with the
    // shell. A null child leaves the step with its heading alone.
    if (child)
        column->addWidget(child);
}
