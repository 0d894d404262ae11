/*
 * Lays out one complaint as a column of texts beside the decision buttons. Values are read from
 * the JSON item with tolerance for missing keys and other types, and a line without a value is
 * left out. Each text shown is also added to lines_, in the same order.
 */
#include "app/ui/office/screens/patients/detail/proposals/proposal_complaint_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/shared/proposal_decision_buttons.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// A missing key, a null or an item that is no object gives an empty string. Strings are read
// directly, since dump() would put them in quotes; other values appear as their JSON text, so the
// number 7 becomes "7".
QString textOf(const Row& item, const char* key)
{
    if (!item.is_object())
        return {};
    const auto found = item.find(key);
    if (found == item.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

} // namespace

ProposalComplaintItem::ProposalComplaintItem(int index, const Row& item, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"proposalComplaint"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);

    const QString description = textOf(item, "description");
    // Without a description the title is numbered from 1: index 0 gives "Beschwerde 1".
    const QString title = description.isEmpty() ? u"Beschwerde "_s + QString::number(index + 1) : description;
    lines_ << title;
    texts->addWidget(new TextTitleSmall(title, {.dark = true}, std::nullopt, this));

    const QColor muted = ThemeHelpers::withAlpha(ThemeHelpers::black(), 70);
    const QString duration = textOf(item, "duration");
    if (!duration.isEmpty()) {
        lines_ << u"Dauer: "_s + duration;
        texts->addWidget(new TextBodySmall(lines_.back(), {.dark = true, .color = muted}, std::nullopt, this));
    }
    // Tests for presence rather than for a value above 0, so a level of 0 is shown as "0/10".
    // contains() has to come first, as operator[] on a constant object requires the key to exist.
    if (item.is_object() && item.contains("pain_level") && !item["pain_level"].is_null()) {
        lines_ << u"Schmerzstärke: "_s + textOf(item, "pain_level") + u"/10"_s;
        texts->addWidget(new TextBodySmall(lines_.back(), {.dark = true}, std::nullopt, this));
    }
    QStringList characters;
    if (item.is_object()) {
        // Only an array is read; a single string under this key adds no line. Two entries "a" and
        // "b" become "a, b", and an empty array leaves the joined text empty, which drops the
        // line.
        if (const auto found = item.find("pain_character"); found != item.end() && found->is_array()) {
            for (const Row& character : *found)
                characters << (character.is_string() ? QString::fromStdString(character.get<std::string>())
                                                     : QString::fromStdString(character.dump()));
        }
    }
    const QString joined = characters.join(u", "_s);
    if (!joined.isEmpty()) {
        lines_ << joined;
        texts->addWidget(new TextBodySmall(joined, {.dark = true, .color = muted}, std::nullopt, this));
    }
    row->addLayout(texts, 1);
    buttons_ = new ProposalDecisionButtons(std::move(callbacks.onAccept), std::move(callbacks.onReject), this);
    row->addWidget(buttons_, 0, Qt::AlignVCenter);
}
