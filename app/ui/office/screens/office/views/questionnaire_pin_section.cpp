/*
 * Builds a card with a fixed explanatory text and, below it, a controls column that depends on
 * whether a PIN exists and whether the user may set one. The constructor lays out the fixed part
 * once; setValues clears and refills the column when the values differ from those last shown.
 */
#include "app/ui/office/screens/office/views/questionnaire_pin_section.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

QuestionnairePinSection::QuestionnairePinSection(std::function<void()> onSetPin, QWidget* parent)
    : QWidget(parent), onSetPin_(std::move(onSetPin))
{
    setObjectName(u"QuestionnairePinSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    column->addWidget(new TextBodyMedium(
        u"Nach einem Fragebogen fragt das Gerät diesen PIN ab, bevor der Sperrbildschirm mit den Namen des Teams erscheint. Ohne PIN lässt sich kein Fragebogen starten."_s));
    controls_ = new QVBoxLayout;
    controls_->setSpacing(12);
    column->addLayout(controls_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(body, {.title = u"Fragebogen-PIN"_s, .subtitle = u"Schutz, wenn der Patient das Gerät hat"_s}));
    // values_ is still empty here, so even default values count as a change and the first build
    // takes place: red pill and a button with the hint.
    setValues({});
}

void QuestionnairePinSection::setValues(const Values& values)
{
    if (values_ == values)
        return;
    values_ = values;
    // The pill and the button are made for their values (a kit button's label and activity are fixed).
    while (QLayoutItem* item = controls_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!values.hasPin) {
        auto* pill = new StatusPill(u"Noch kein PIN vergeben"_s, ThemeHelpers::statusRed());
        pill->setObjectName(u"noPinPill"_s);
        controls_->addWidget(pill, 0, Qt::AlignLeft);
    }
    ButtonSecondary::Options options;
    if (values.canSet)
        options.onPressed = onSetPin_;
    else
        options.disabledHint = u"Nur Admins vergeben den Fragebogen-PIN."_s;
    auto* button = new ButtonSecondary(values.hasPin ? u"PIN ändern"_s : u"PIN vergeben"_s, options);
    button->setObjectName(u"setQuestionnairePin"_s);
    controls_->addWidget(button, 0, Qt::AlignLeft);
}
