/*
 * Wraps the kit's texts in small widgets for titles and empty lists. Each wrapper creates its
 * label as a child, lays it out in a column and hands it out through label(). Style, colour and
 * elision are left to BaseText; the wrappers only choose its options.
 */
#include "app/ui/shared/views/text/text_composites.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/spacer_box.h"

namespace {

// Passing the owner installs the layout on it. Zero margins and spacing replace the platform
// style's defaults, so a lone label fills its wrapper.
QVBoxLayout* column(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

TextPageTitle::TextPageTitle(const QString& text, QWidget* parent)
    : QWidget(parent), label_(new TextTitleLarge(text, {.dark = false}, this))
{
    column(this)->addWidget(label_);
}

TextTableTitle::TextTableTitle(const QString& text, bool dark, bool small, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
{
    const TextOptions options{.maxLines = 1, .overflow = TextOverflow::ellipsis, .dark = dark, .color = color};
    if (small)
        label_ = new TextTitleSmall(text, options, std::nullopt, this);
    else
        label_ = new TextTitleMedium(text, options, this);
    column(this)->addWidget(label_);
}

TextEmptyList::TextEmptyList(const QString& text, Symbol icon, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), iconColor_(color.value_or(ThemeHelpers::onPrimaryContainer()))
{
    auto* layout = column(this);
    layout->setContentsMargins(16, 16, 16, 16);
    // This stretch and the one at the end share the spare height, which keeps icon and text
    // centred.
    layout->addStretch();
    layout->addWidget(new PracticeIcon(icon, kIconSize, iconColor_, this), 0, Qt::AlignHCenter);
    layout->addWidget(new HeightS(this));
    // A given colour would replace the dark style's colour anyway, so `dark` is set only without
    // one.
    label_ = color ? new TextTitleMedium(text, {.textAlign = Qt::AlignHCenter, .color = color}, this)
                   : new TextTitleMedium(text, {.textAlign = Qt::AlignHCenter, .dark = true}, this);
    layout->addWidget(label_);
    layout->addStretch();
}

QColor TextEmptyList::iconColor() const
{
    return iconColor_;
}

// Passing a colour selects the coloured branch for both icon and text.
TextEmptyListOnPrimary::TextEmptyListOnPrimary(const QString& text, Symbol icon, QWidget* parent)
    : TextEmptyList(text, icon, ThemeHelpers::onPrimary(), parent)
{
}
