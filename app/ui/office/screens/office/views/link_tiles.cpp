/*
 * Draws the link tiles for the sender domain and the bank account from plain value structs.
 * setValues() compares the new values with the stored ones and, when they differ, stores them and
 * calls rebuild(), which empties the layout and fills it again. The two status functions translate
 * a stored status into pill text, colour and description, while rebuild() decides which buttons
 * fit that status. The tiles keep no progress of their own: pressing a button runs a callback, and
 * the look changes when the owner passes new values.
 */
#include "app/ui/office/screens/office/views/link_tiles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// A missing status matches nothing, and the comparison is exact, including upper and lower case.
// Unknown or absent values therefore fall through to the last case of the status functions.
bool is(const std::optional<QString>& status, const QString& value)
{
    return status && *status == value;
}

QWidget* heading(const QString& title, const LinkStatusView& view)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The title takes the free width, which pushes the pill to the right edge.
    layout->addWidget(new TextTitleSmall(title), 1);
    auto* pill = new StatusPill(view.pill, view.color);
    pill->setObjectName(u"linkStatus"_s);
    layout->addWidget(pill, 0, Qt::AlignVCenter);
    return row;
}

QWidget* smallText(const QString& text)
{
    return new TextBodySmall(text, {.color = ThemeHelpers::white(0.7)});
}

// The tiles rebuild their few widgets when their values change: a button's label and its being active
// are fixed when it is made.
void clearLayout(QVBoxLayout* layout)
{
    // takeAt() hands over the item without deleting it or its widget, so both are deleted here.
    // Deleting a row widget also deletes the buttons inside it. The loop ends when the layout is
    // empty and takeAt() returns null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QWidget* named(QWidget* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

LinkStatusView emailDomainStatusView(const std::optional<QString>& status, bool cloudflareUsed)
{
    if (is(status, u"connected"_s))
        return {u"Verbunden"_s, ThemeHelpers::statusGreen(),
                u"Eigene Domain ist verifiziert – E-Mails werden über deine Domain versendet."_s};
    // The Cloudflare flag changes the wording of this one case; pill and colour stay the same.
    if (is(status, u"pending"_s))
        return {u"Wird verbunden"_s, ThemeHelpers::statusTeal(),
                cloudflareUsed ? u"DNS-Einträge über Cloudflare gesetzt – die Domain wird automatisch verifiziert."_s
                               : u"DNS-Einträge ausstehend – sobald sie aktiv sind, wird die Domain automatisch verifiziert."_s};
    if (is(status, u"error"_s))
        return {u"Fehler"_s, ThemeHelpers::statusRed(), u"Verifizierung fehlgeschlagen. Bitte DNS-Einträge prüfen."_s};
    return {u"Nicht verbunden"_s, ThemeHelpers::statusRed(), u"Noch keine eigene Absender-Domain verbunden."_s};
}

LinkStatusView bankStatusView(const std::optional<QString>& status, bool pending)
{
    if (is(status, u"connected"_s))
        return {u"Verbunden"_s, ThemeHelpers::statusGreen(),
                u"Bankkonto ist verbunden – Umsätze werden automatisch importiert."_s};
    // Stands before the error check, so a restarted link shows as in progress: status "error" with
    // pending set gives "Wird verbunden", and without it "Fehler". A connected account wins over
    // both.
    if (pending)
        return {u"Wird verbunden"_s, ThemeHelpers::statusTeal(),
                u"Anbindung gestartet – schließe die Anmeldung bei deiner Bank ab."_s};
    if (is(status, u"error"_s))
        return {u"Fehler"_s, ThemeHelpers::statusRed(), u"Letzter Konto-Abruf fehlgeschlagen. Bitte Konto neu verbinden."_s};
    return {u"Nicht verbunden"_s, ThemeHelpers::statusRed(), u"Noch kein Bankkonto verbunden."_s};
}

EmailDomainTile::EmailDomainTile(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks))
{
    setObjectName(u"EmailDomainTile"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 4, 0, 4);
    layout_->setSpacing(8);
    // Draws the state without a link right away, so the tile is not blank before its owner
    // supplies values.
    setValues({});
}

void EmailDomainTile::setValues(const Values& values)
{
    // values_ starts out as nullopt, which equals no value, so the constructor's call with
    // defaults still builds the tile. Later calls with equal values leave the existing widgets
    // alone.
    if (values_ == values)
        return;
    values_ = values;
    rebuild();
}

void EmailDomainTile::rebuild()
{
    clearLayout(layout_);
    // Safe to dereference because setValues() stores the values before it calls rebuild().
    const Values& v = *values_;
    const bool connected = is(v.status, u"connected"_s);
    const bool pendingOrError = is(v.status, u"pending"_s) || is(v.status, u"error"_s);
    const LinkStatusView view = emailDomainStatusView(v.status, v.cloudflareUsed);
    layout_->addWidget(heading(u"Eigene E-Mail-Domain"_s, view));
    layout_->addWidget(named(smallText(view.description), u"linkDescription"_s));
    // An absent domain is treated like an empty one, so the dereference in the next line is
    // reached only with a value.
    if (connected && !v.domain.value_or(QString()).isEmpty())
        layout_->addWidget(smallText(u"Absender-Domain: "_s + *v.domain));
    if (!connected && !pendingOrError) {
        // While connecting, the button gets an empty callback, so another press cannot start a
        // second attempt; the label tells the user to wait.
        layout_->addWidget(named(new ButtonPrimary(v.connecting ? u"Bitte warten…"_s : u"Domain verbinden"_s,
                                                   {.onPressed = v.connecting ? std::function<void()>() : callbacks_.onConnect,
                                                    .small = true}),
                                 u"connectDomain"_s),
                           0, Qt::AlignLeft);
    }
    if (pendingOrError) {
        layout_->addWidget(smallText(
            u"Die Domain wird automatisch überprüft. Sobald die DNS-Einträge aktiv sind, schaltet sie sich frei — meist innerhalb weniger Minuten (bei Cloudflare oft sofort), je nach DNS-Anbieter gelegentlich bis zu 24 Stunden."_s));
    }
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (pendingOrError && v.hasDnsRecords)
        row->addWidget(named(new ButtonOutlined(u"DNS-Einträge"_s, {.onPressed = callbacks_.onShowDns, .small = true}),
                             u"showDns"_s));
    // Removal is also offered while pending or failed, so a setup that never completes can be
    // given up. Its label stays the same while connecting; just the callback is withheld.
    if (connected || pendingOrError)
        row->addWidget(named(new ButtonOutlined(u"Domain entfernen"_s,
                                                {.onPressed = v.connecting ? std::function<void()>() : callbacks_.onDisconnect,
                                                 .small = true}),
                             u"disconnectDomain"_s));
    row->addStretch(1);
    // The stretch counts as one item, so a count of 1 means no button was added, as with a missing
    // status. Pending with DNS records gives 3: two buttons and the stretch.
    if (row->count() > 1)
        layout_->addWidget(buttons);
    else
        delete buttons;
}

BankLinkTile::BankLinkTile(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks))
{
    setObjectName(u"BankLinkTile"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 4, 0, 4);
    layout_->setSpacing(8);
    setValues({});
}

void BankLinkTile::setValues(const Values& values)
{
    // As in the domain tile, the unset optional lets the first call through and equal values end
    // here.
    if (values_ == values)
        return;
    values_ = values;
    rebuild();
}

void BankLinkTile::rebuild()
{
    clearLayout(layout_);
    const Values& v = *values_;
    const LinkStatusView view = bankStatusView(v.status, v.pending);
    layout_->addWidget(heading(u"Bankkonto"_s, view));
    layout_->addWidget(named(smallText(view.description), u"linkDescription"_s));
    // The stored status alone decides on the button. A connected account offers disconnecting even
    // when pending is set, which matches the order in bankStatusView().
    if (is(v.status, u"connected"_s)) {
        layout_->addWidget(named(new ButtonOutlined(v.connecting ? u"Bitte warten…"_s : u"Bankverbindung trennen"_s,
                                                    {.onPressed = v.connecting ? std::function<void()>() : callbacks_.onDisconnect,
                                                     .small = true}),
                                 u"disconnectBank"_s),
                           0, Qt::AlignLeft);
    } else {
        // A pending or failed link is restarted with the same button.
        layout_->addWidget(named(new ButtonPrimary(v.connecting ? u"Öffne…"_s : u"Konto verbinden"_s,
                                                   {.onPressed = v.connecting ? std::function<void()>() : callbacks_.onConnect,
                                                    .small = true}),
                                 u"connectBank"_s),
                           0, Qt::AlignLeft);
    }
}
