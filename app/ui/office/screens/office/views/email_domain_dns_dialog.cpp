/*
 * Shows the dialogs for setting up a practice's own sender domain and turns their outcome into
 * plain return values. Each function is a coroutine that builds its content, awaits DialogAlert
 * and maps the optional answer: an empty answer counts the same as a refusal. Text typed by the
 * user and the press of a third button do not fit into that answer, so they travel through shared
 * pointers that both the coroutine and the dialog hold. Nothing is stored or sent from here;
 * acting on the result is left to the caller.
 */
#include "app/ui/office/screens/office/views/email_domain_dns_dialog.h"

#include <memory>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/dns_record_card.h"
#include "platform/launch/url_launcher.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by the two dialogs that consist of a message alone, so that both are equally wide.
constexpr int kAlertWidth = 380;

// The tappable line that opens the token page.
class LinkRow final : public ClickableSurface {
public:
    LinkRow(const QString& text, std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        setObjectName(u"cloudflareTokenLink"_s);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(6);
        layout->addWidget(new IconML(Symbol{0xE157}));
        // The stretch of 1 gives the text the rest of the row, while the icon keeps its own width.
        layout->addWidget(new TextBodyMedium(text, {.decoration = TextDecoration::underline}), 1);
    }
};

} // namespace

EmailDomainDnsRecordsView::EmailDomainDnsRecordsView(const std::vector<Row>& records, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"EmailDomainDnsRecordsView"_s);
    auto* column = new QWidget;
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    inner->addWidget(new TextBodySmall(
        u"Trage diese Einträge in die DNS-Verwaltung deiner Domain ein. Sobald sie aktiv sind, tippe auf \"Domain verifizieren\"."_s));
    // Cards appear in the order of the records; an empty list leaves just the explanation.
    for (const Row& record : records)
        inner->addWidget(new DnsRecordCard(record, false));
    // Takes up spare height, so that a few cards stay at the top instead of being spread out.
    inner->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the viewport's width. With the horizontal bar switched off, content
    // wider than the viewport could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and column both leave their background unpainted, so the dialog's own surface shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setWidget(column);
    // The minimum grows by 150 per record and stops at 420: one record gives 210, two give 360,
    // and three would give 510 but are held at 420, with scrolling for the rest.
    scroll->setMinimumHeight(std::min(420, 60 + int(records.size()) * 150));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

QCoro::Task<void> showEmailDomainDnsDialog(QWidget* context, std::vector<Row> records)
{
    QCoro::Task<std::optional<bool>> showing =
        DialogAlert::show(context, {.title = u"DNS-Einträge für die eigene Domain"_s,
                                    .content = new EmailDomainDnsRecordsView(records),
                                    .primaryLabel = u"OK"_s,
                                    .cancelLabel = u"Schließen"_s});
    // The answer is dropped, as both buttons merely close the dialog.
    co_await showing;
}

QCoro::Task<std::optional<QString>> showCloudflareTokenDialog(QWidget* context, UrlLauncher* launcher)
{
    // Handed to the dialog as its input controller and read after the await; shared ownership
    // keeps the text alive for both sides.
    auto token = std::make_shared<QString>();
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new TextBodyMedium(
        u"Läuft deine Domain über Cloudflare, kann lumrik die DNS-Einträge automatisch setzen. So erstellst du den API-Token:"_s));
    for (const QString& line : {u"1. Auf \"Token bei Cloudflare erstellen\" tippen und anmelden."_s,
                                u"2. Unter den API-Token-Vorlagen \"Edit zone DNS\" wählen (sie enthält genau die Rechte Zone:Read und DNS:Edit)."_s,
                                u"3. Unter den Zonenressourcen die Domain der Praxis wählen (Include → Specific zone → deine Domain)."_s,
                                u"4. Token erstellen, kopieren und hier einfügen."_s})
        layout->addWidget(new TextBodySmall(line));
    // Without a launcher the link stays visible but a tap does nothing. The launcher is captured
    // as a plain pointer, so it has to outlive the dialog.
    layout->addWidget(new LinkRow(u"Token bei Cloudflare erstellen"_s, [launcher] {
        if (launcher)
            launcher->open(QUrl(QString::fromLatin1(kCloudflareTokenPage)), UrlLauncher::Mode::externalApplication);
    }));
    QCoro::Task<std::optional<bool>> asking =
        DialogAlert::show(context, {.title = u"Automatisch über Cloudflare"_s,
                                    .content = body,
                                    .primaryLabel = u"Verbinden"_s,
                                    .cancelLabel = u"Abbrechen"_s,
                                    .inputController = token,
                                    .inputLabel = u"Cloudflare API-Token"_s});
    const std::optional<bool> answer = co_await asking;
    // Cancelling and dismissing both end here, and text already typed is discarded.
    if (!answer.value_or(false))
        co_return std::nullopt;
    // Confirming with a blank field returns an empty string, not nullopt, so callers have to tell
    // the two apart.
    co_return token->trimmed();
}

QCoro::Task<QString> showDnsSetupMethodDialog(QWidget* context)
{
    // The dialog's answer can tell only primary from the rest, so the extra button records its
    // press in this flag. The callback holds its own share of it.
    auto manual = std::make_shared<bool>(false);
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(
        context,
        {.title = u"DNS-Einträge setzen"_s,
         .message = u"Die Domain ist vorbereitet. Wie möchtest du die nötigen DNS-Einträge setzen?\n\nLäuft deine Domain über Cloudflare, kann lumrik das automatisch erledigen. Andernfalls trägst du die Einträge manuell bei deinem DNS-Anbieter ein."_s,
         .maxWidth = kAlertWidth,
         .primaryLabel = u"Über Cloudflare"_s,
         .cancelLabel = u"Später"_s,
         .extraLabel = u"Manuell eintragen"_s,
         .onExtra = [manual] { *manual = true; }});
    const std::optional<bool> answer = co_await asking;
    // Checked before the answer, which says nothing about the extra button; otherwise a manual
    // choice could come out as "later".
    if (*manual)
        co_return u"manual"_s;
    co_return answer.value_or(false) ? u"cloudflare"_s : u"later"_s;
}

QCoro::Task<void> showOwnDomainNeededDialog(QWidget* context)
{
    QCoro::Task<std::optional<bool>> showing = DialogAlert::show(
        context,
        {.title = u"Eigene Domain nötig"_s,
         .message = u"Die Absender-Domain lässt sich nur mit der eigenen Domain der Praxis verbinden (z. B. praxis-beispiel.de), nicht mit Adressen großer Freemail-Anbieter wie Gmail, GMX, Web.de oder T-Online. Bitte hinterlege eine Webseite oder E-Mail mit deiner eigenen Domain."_s,
         .maxWidth = kAlertWidth,
         .primaryLabel = u"Verstanden"_s,
         .cancelLabel = u"Schließen"_s});
    co_await showing;
}
