/*
 * Builds a column with a question, an explanation and two cards, of which at most one starts out
 * marked. A tap on a card runs its lambda, which passes the matching Salutation to onSelected. The
 * view does not move the mark itself: the owner does that through informalCard() and formalCard()
 * or by building the view again.
 */
#include "app/ui/shared/views/wizard/salutation_question_view.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_card.h"

namespace {

constexpr Symbol kInformalSymbol{0xE7EF}; // a group of people
constexpr Symbol kFormalSymbol{0xE7FD};   // a person

} // namespace

SalutationQuestionView::SalutationQuestionView(std::optional<Salutation> selected,
                                               std::function<void(Salutation)> onSelected, bool onPrimary,
                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SalutationQuestionView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Both texts share this colour; without onPrimary it is nullopt, so no colour of the view's
    // own is passed to them.
    const std::optional<QColor> color = onPrimary ? std::optional<QColor>(ThemeHelpers::onPrimary()) : std::nullopt;
    column->addWidget(new TextTitleMedium(QStringLiteral("Wie möchten Sie angesprochen werden?"), {.color = color}));
    column->addWidget(new HeightXS);
    column->addWidget(new TextBodyMedium(
        QStringLiteral("Ihre Praxis fragt einmal nach — die Antwort gilt für alle Nachrichten und Formulare."),
        {.color = color}));
    column->addWidget(new HeightM);
    // An empty `selected` matches neither card, so both start unmarked. The lambda captures
    // onSelected by value because the constructor's parameter is gone by the time of a click, and
    // it tests it first because calling an empty std::function throws.
    informal_ = new WizardChoiceCard(kInformalSymbol, QStringLiteral("Du"),
                                     QStringLiteral("Locker und persönlich. „Hallo Maria, dein Termin …\""),
                                     selected && *selected == Salutation::informal, [onSelected] {
                                         if (onSelected)
                                             onSelected(Salutation::informal);
                                     });
    column->addWidget(informal_);
    column->addWidget(new HeightS);
    formal_ = new WizardChoiceCard(kFormalSymbol, QStringLiteral("Sie"),
                                   QStringLiteral("Formell und klassisch. „Guten Tag Frau Weber, Ihr Termin …\""),
                                   selected && *selected == Salutation::formal, [onSelected] {
                                       if (onSelected)
                                           onSelected(Salutation::formal);
                                   });
    column->addWidget(formal_);
    // Vertically the size hint is the least height, so a layout may stretch the view but not
    // squeeze the cards below it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}
