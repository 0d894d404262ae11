/*
 * Lays out one proposed change as a single row: symbol, label, old value, arrow, new value,
 * decision buttons. The constructor builds everything from the given values and nothing here
 * updates it afterwards, so a changed proposal needs a new item. A missing old value leaves
 * oldPill_ null, which showsNoOldValue reports. A separate function chooses the symbol for a
 * column name; the item itself just draws the symbol it is given.
 */
#include "app/ui/office/screens/patients/detail/shared/proposal_change_item.h"

#include <QHBoxLayout>

#include "app/ui/office/screens/patients/detail/shared/proposal_decision_buttons.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPerson{0xE7FD};
constexpr Symbol kHome{0xE88A};
constexpr Symbol kDoctor{0xE548};
constexpr Symbol kInsurance{0xE9E0};
constexpr Symbol kArrow{0xE5C8};

} // namespace

// Matches the exact, case-sensitive column name; the lists are built once, on the first call. For
// example "zip" is no person key and no birth date, is found in address and gives kHome, while an
// unlisted name such as "notes" falls through to the edit symbol.
Symbol masterDataIconForKey(const QString& key)
{
    static const QStringList person{u"title"_s, u"gender"_s, u"first_name"_s, u"last_name"_s};
    static const QStringList address{u"street"_s, u"house_number"_s, u"zip"_s, u"city"_s};
    static const QStringList insurance{u"insurance_type"_s, u"insurance_company"_s, u"insurance_number"_s,
                                       u"beihilfe"_s, u"insured_person"_s};
    if (person.contains(key))
        return kPerson;
    if (key == u"birth_date"_s)
        return Symbols::calendar;
    if (address.contains(key))
        return kHome;
    if (key == u"phone_number"_s)
        return Symbols::call;
    if (key == u"email"_s)
        return Symbols::mail;
    if (key == u"doctor"_s)
        return kDoctor;
    if (insurance.contains(key))
        return kInsurance;
    return Symbols::edit;
}

ProposalChangeItem::ProposalChangeItem(Values values, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), values_(std::move(values))
{
    setObjectName(u"proposalChange"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    row->addWidget(new IconML(values_.icon, ThemeHelpers::primaryColor(), this), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    auto* label = new TextBodyMedium(values_.label, {.maxLines = 1, .dark = true}, {}, this);
    // The same width in every row makes the values start at the same position when rows are
    // stacked.
    label->setFixedWidth(120);
    row->addWidget(label, 0, Qt::AlignVCenter);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(0);
    // A lone dash counts as no value as well, so display text can be passed in.
    const bool noOldValue = values_.oldValue.isEmpty() || values_.oldValue == u"–"_s;
    if (noOldValue) {
        pair->addWidget(new TextBodyMedium(u"nicht hinterlegt"_s, {.dark = true, .color = ThemeHelpers::grey300().darker(160)},
                                             {.italic = true}, this),
                          0, Qt::AlignVCenter);
    } else {
        oldPill_ = new StatusPill(values_.oldValue, QColor::fromRgbF(0.76f, 0.29f, 0.21f),
                                  {.tooltip = u"Bisheriger Wert in den Stammdaten"_s}, Scheduler::system(), this);
        pair->addWidget(oldPill_, 0, Qt::AlignVCenter);
    }
    pair->addSpacing(8);
    pair->addWidget(new IconM(kArrow, ThemeHelpers::black(0.54), this), 0, Qt::AlignVCenter);
    pair->addSpacing(8);
    newPill_ = new StatusPill(values_.newValue, QColor::fromRgbF(0.19f, 0.53f, 0.26f),
                              {.tooltip = u"Vom Patienten vorgeschlagener neuer Wert"_s}, Scheduler::system(), this);
    pair->addWidget(newPill_, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the values stay left and the buttons stand at the
    // right edge.
    pair->addStretch(1);
    row->addLayout(pair, 1);

    buttons_ = new ProposalDecisionButtons(std::move(callbacks.onAccept), std::move(callbacks.onReject), this);
    row->addWidget(buttons_, 0, Qt::AlignVCenter);
}
