/*
 * Builds a settings card with one switch and keeps it in step with a stored flag through two
 * injected coroutines. value_ is the state behind it: empty until load() finishes, then the flag
 * as last read or switched. The title, the switch position and whether the switch can be used are
 * derived from value_ in render(), so a change to value_ needs a render() after it. The
 * constructor builds the widgets, renders once and then starts load().
 */
#include "app/ui/office/screens/communication/messaging_kill_switch_section.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSendSymbol{0xE163};

} // namespace

MessagingKillSwitchSection::MessagingKillSwitchSection(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies))
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new TextTitleSmall(QString());
    texts->addWidget(title_);
    texts->addWidget(new TextBodyMedium(
        u"Wenn deaktiviert, werden keine E-Mails an Patienten gesendet — weder manuell noch automatisch. Hilfreich "
        "in der Einrichtungsphase der Praxis."_s));
    row->addLayout(texts, 1);
    toggle_ = new SwitchDefault(true, [this](bool on) { detach(writeEnabled(on)); }, true);
    toggle_->setObjectName(u"MessagingKillSwitch"_s);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);

    auto* card = new Section(content, {.title = u"Nachrichtenversand"_s,
                                       .padding = QMargins(16, 16, 16, 16),
                                       .icon = kSendSymbol,
                                       .subtitle = u"E-Mails an Patienten"_s});
    card->setObjectName(u"MessagingKillSwitchSection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // The first render shows the unread state. It comes after title_ and toggle_ are created,
    // since render() uses both, as load() does through it.
    render();
    detach(load());
}

QString MessagingKillSwitchSection::title() const
{
    return title_->text();
}

QCoro::Task<void> MessagingKillSwitchSection::load()
{
    // Without a reader value_ stays empty, so the switch remains disabled for good.
    if (!d_.getMessagingEnabled)
        co_return;
    QPointer<MessagingKillSwitchSection> self(this);
    bool enabled = true;
    try {
        enabled = co_await d_.getMessagingEnabled();
    } catch (...) {
        // The reader answers true on its own failures; anything else reads the same way.
        devLog(u"⚠️ Nachrichtenversand konnte nicht gelesen werden: "_s + describeError(std::current_exception()));
    }
    // The card may have been deleted while the read was pending, so members are touched only after
    // this check.
    if (!self)
        co_return;
    value_ = enabled;
    render();
}

QCoro::Task<void> MessagingKillSwitchSection::writeEnabled(bool enabled)
{
    // A write before the first read is dropped, because there is no known value to go back to.
    if (!value_ || !d_.setMessagingEnabled)
        co_return;
    QPointer<MessagingKillSwitchSection> self(this);
    value_ = enabled;
    render();
    try {
        co_await d_.setMessagingEnabled(enabled);
        if (self && d_.toasts)
            d_.toasts->logInfo(this, enabled ? u"Nachrichtenversand aktiviert."_s
                                             : u"Nachrichtenversand deaktiviert — es werden keine E-Mails an "
                                               "Patienten gesendet."_s);
    } catch (...) {
        devLog(u"❌ Nachrichtenversand konnte nicht gespeichert werden: "_s + describeError(std::current_exception()));
        if (!self)
            co_return;
        // The old value is taken as the opposite of the written one: a failed write of false puts
        // true back.
        value_ = !enabled;
        render();
        if (d_.toasts)
            d_.toasts->logError(this, u"Einstellung konnte nicht gespeichert werden."_s);
    }
}

void MessagingKillSwitchSection::render()
{
    // An unread value shows as on but keeps the switch disabled.
    const bool on = value_.value_or(true);
    title_->setText(on ? u"Nachrichtenversand aktiv"_s : u"Nachrichtenversand inaktiv"_s);
    toggle_->setValue(on);
    toggle_->setEnabled(value_.has_value());
}
