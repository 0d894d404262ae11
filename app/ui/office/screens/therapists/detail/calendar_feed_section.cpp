/*
 * Builds a card that has two alternative states: one button that asks for a link, or a block with
 * the link, its error text and the buttons to copy, renew and disable it. The constructor creates
 * both states once and then calls setValues(), which from there on only swaps texts and
 * visibility. Presses leave through the callbacks and change nothing here, so the card moves to
 * its other state only when the owner passes new values.
 */
#include "app/ui/office/screens/therapists/detail/calendar_feed_section.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

CalendarFeedSection::CalendarFeedSection(Values values, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new TextBodyMedium(
        u"Abonniere deine Termine in deinem privaten Kalender (Apple, Google, Outlook) – ohne Login. Der Link ist "
        "persönlich und geheim. Termine werden anonymisiert angezeigt (Initialen + Behandlung). Änderungen können im "
        "abonnierten Kalender 1–2 Stunden verzögert erscheinen."_s,
        {}, {}, content));
    column->addSpacing(16);

    // Uses the same callback as the regenerate button below. The function is tested at the press,
    // so an empty callback leaves a button that does nothing.
    create_ = new ButtonOutlined(u"Feed-Link erstellen"_s, {.onPressed = [this] {
                                     if (callbacks_.onCreate)
                                         callbacks_.onCreate();
                                 }},
                                 Scheduler::system(), content);
    column->addWidget(create_, 0, Qt::AlignHCenter);

    linkBlock_ = new QWidget(content);
    auto* block = new QVBoxLayout(linkBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    link_ = new QLabel(linkBlock_);
    link_->setWordWrap(true);
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text keeps QLabel from guessing a format, so characters of the link are shown as they
    // are and never read as markup.
    link_->setTextFormat(Qt::PlainText);
    link_->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 8px; font-size: 12px; }"_s.arg(
        ThemeHelpers::primaryColor().name(), ThemeHelpers::onPrimary().name()));
    block->addWidget(link_);
    error_ = new TextBodySmall(QString(), {.color = ThemeHelpers::error()}, std::nullopt, linkBlock_);
    block->addSpacing(4);
    block->addWidget(error_);
    block->addSpacing(16);
    auto* buttons = new QWidget(linkBlock_);
    auto* wrap = new WrapLayout(buttons, 8, 8);
    // Reads values_ at the press, so the copy is the link of the latest setValues(), not the one
    // present when the button was made. onCopied runs after the clipboard has been set.
    copy_ = new ButtonSecondary(u"Link kopieren"_s, {.onPressed = [this] {
                                    if (!values_.url)
                                        return;
                                    QGuiApplication::clipboard()->setText(*values_.url);
                                    if (callbacks_.onCopied)
                                        callbacks_.onCopied();
                                }},
                                Scheduler::system(), buttons);
    wrap->addWidget(copy_);
    regenerate_ = new ButtonOutlined(u"Neu generieren"_s, {.onPressed = [this] {
                                         if (callbacks_.onCreate)
                                             callbacks_.onCreate();
                                     }},
                                     Scheduler::system(), buttons);
    wrap->addWidget(regenerate_);
    disable_ = new ButtonOutlined(u"Deaktivieren"_s, {.onPressed = [this] {
                                      if (callbacks_.onDisable)
                                          callbacks_.onDisable();
                                  }},
                                  Scheduler::system(), buttons);
    wrap->addWidget(disable_);
    block->addWidget(buttons);
    column->addWidget(linkBlock_);

    section_ = new Section(content, {.title = u"Kalender-Feed"_s, .padding = QMargins(),
                                     .subtitle = u"Termine im privaten Kalender abonnieren"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    // Has to come last: setValues() uses create_, linkBlock_, link_ and error_ without null
    // checks.
    setValues(std::move(values));
}

void CalendarFeedSection::setValues(Values values)
{
    values_ = std::move(values);
    // The test is on the optional, not on the text: a url that is present but empty still counts
    // as a link.
    const bool hasLink = values_.url.has_value();
    create_->setVisible(!hasLink);
    linkBlock_->setVisible(hasLink);
    link_->setText(values_.url.value_or(QString()));
    error_->setText(values_.error.value_or(QString()));
    // An error without a link stays hidden, because the text belongs to the link block. Without an
    // error the label is hidden, so it takes no height in the block.
    error_->setVisible(hasLink && values_.error.has_value());
}

} // namespace therapist_detail
