// The practice's own sender domain, its bank link and the questionnaire PIN on the practice page: the pure
// rules (domain of an address, free-mail set, status of each tile), the view model against scripted server
// functions of the embedded backend, and the tiles and the PIN card as widgets.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/data/services/office/office_setup_badge_utils.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/office/screens/office/views/link_tiles.h"
#include "app/ui/office/screens/office/views/questionnaire_pin_section.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/own_domain.h"
#include "platform/async/detach.h"
#include "platform/reactive/first.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/support/event_loop.h"
#include "tests/support/recording_platform.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::runUntil;

namespace {

const QString kBankReturn = u"lumrik://bank-return?baReentry=1"_s;

// `Row` is a general JSON value here, so the data can be an object, an array or a bare text; the
// "no map" case below passes "ok" to get an answer that is no object.
FunctionResponse answer(int status, Row data)
{
    return FunctionResponse{status, std::move(data)};
}

// Joins the sync world's embedded backend to a real OfficeViewModel and puts recorders in place of
// dialogs, toasts and browser. A test first scripts server functions and sets the answer fields,
// then runs a method of the view model and reads what was recorded: `asked`, `shown()`,
// `browser->opened` and the request bodies from `invoked()`. The functions handed to the view
// model capture `this`, so the world must not be moved and must outlive every call in progress.
struct LinksWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<RecordingUrlLauncher> browser = std::make_shared<RecordingUrlLauncher>();
    // Serves as the dialogs' parent. The scripted dialogs ignore the widget they get; what counts
    // is whether the view model has one at all.
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
    // A behaviour subject starts with a value, so the view model knows an admin from the
    // beginning; a test that sends another role drains the events before it relies on it.
    BehaviorSubject<UserRole> role{UserRole::admin};
    BehaviorSubject<bool> hasPin{false};
    // The view model gets a function that reads this field at each call, not a copy from
    // construction, so a test can set it once the world exists.
    QString openedWith;
    // What the dialogs were asked, in order, and how they answer.
    QStringList asked;
    // Decides how far connecting a domain goes: "later" ends after the question for the method,
    // "manual" goes on to the dialog with the records, "cloudflare" to the one for the token.
    QString setupChoice = u"later"_s;
    // No value stands for a token dialog that was cancelled, which is different from a text of
    // blanks; the Cloudflare test covers both.
    std::optional<QString> token;
    bool confirmAnswer = true;
    std::vector<Row> shownRecords;
    std::shared_ptr<OfficeViewModel> vm;
    // While set, every server call waits until `release` sends.
    bool holdCalls = false;
    Subject<bool> release;

    explicit LinksWorld(bool attached = true)
    {
        // The service has finished its first load before the view model is built, since the
        // constructor does not end until the view model holds a practice.
        run(office->initialLoadFromRemote());
        const qint64 id = officeA;
        OfficeViewModel::Dependencies d{
            .meetings = children.observe<TherapistMeeting>(),
            .officeId = [this, id]() -> QCoro::Task<qint64> {
                // Requests to the server carry the practice's id, so a call that cannot get the id
                // yet is held before anything is sent. With the flag off the id comes back at
                // once.
                if (holdCalls) {
                    // The task ends with the next value on `release`; the value itself is not
                    // looked at, so true and false let the call go on alike.
                    QCoro::Task<bool> waiting = first(Stream<bool>(release));
                    co_await waiting;
                }
                co_return id;
            },
            .children = sync_test::unowned(children),
            .toasts = toasts,
            .clock = &clock,
            .office = office,
            .entities = sync_test::unowned(entities),
        };
        d.effectiveRole = Stream<UserRole>(role);
        d.functions = client;
        d.launcher = browser;
        d.openedWith = [this] { return openedWith; };
        // Goes out unchanged as `callback_url` in the body of connect_bank_account, which the bank
        // test compares.
        d.bankCallbackUrl = u"lumrik://bank-return"_s;
        d.hasQuestionnairePin = Stream<bool>(hasPin);
        d.dialogs = {
            .confirm = [this](QWidget*, QString title, QString, QString label) -> QCoro::Task<bool> {
                asked << title + u'|' + label;
                co_return confirmAnswer;
            },
            .ownDomainNeeded = [this](QWidget*) -> QCoro::Task<void> {
                asked << u"Eigene Domain nötig"_s;
                co_return;
            },
            .dnsSetupMethod = [this](QWidget*) -> QCoro::Task<QString> {
                asked << u"DNS-Einträge setzen"_s;
                co_return setupChoice;
            },
            .dnsRecords = [this](QWidget*, std::vector<Row> records) -> QCoro::Task<void> {
                asked << u"DNS-Einträge für die eigene Domain"_s;
                shownRecords = std::move(records);
                co_return;
            },
            .cloudflareToken = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
                asked << u"Automatisch über Cloudflare"_s;
                co_return token;
            },
            .questionnairePin = [this](QWidget*) -> QCoro::Task<bool> {
                asked << u"Fragebogen-PIN"_s;
                co_return true;
            },
        };
        vm = std::make_shared<OfficeViewModel>(std::move(d));
        // Left out, this gives the state of a view model whose screen is not there; tests with
        // `LinksWorld w(false)` expect that no dialog is asked for.
        if (attached)
            vm->setDialogParent(screen.get());
        // The practice arrives asynchronously, and changePractice() dereferences `state().office`.
        // The drained events let work set off by the arrival finish before a test sets up its own
        // answers.
        runUntil([&] { return vm->state().office.has_value(); });
        drainEvents();
    }
    // Runs while all members still exist. The view model is shut down before the subjects and
    // fields its functions refer to are destroyed, some of which, like `release`, go before `vm`
    // itself.
    ~LinksWorld() { vm->dispose(); }

    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
    // The bodies of the requests the backend received for one function. Calls of functions without
    // a script are listed too: the "not available here" cases expect one body although nobody
    // registered an answer.
    std::vector<Row> invoked(const QString& function) const
    {
        return controls.serverFunctionBodies(function);
    }
    // The answer is copied into the registered function, so it outlives the caller's object and
    // each call gets the same one, whatever the request says. A function left unscripted is
    // answered by the embedded backend itself, which the tests use as the failing case.
    void script(const QString& function, FunctionResponse response)
    {
        backend.registerServerFunction(function, [response](FunctionContext&, const Row&) { return response; });
    }
    // The practice row on this device, changed.
    void changePractice(const std::function<void(Office&)>& change)
    {
        Office row = *vm->state().office;
        change(row);
        // The extra blank makes the name differ from the one in the state, which is how the wait
        // below recognises this very row. "Praxis" becomes "Praxis " and after a second call
        // "Praxis" with two blanks; a missing name becomes one blank. Without it, writing the same
        // status twice could not be told from the row before.
        row.name = row.name.value_or(QString()) + u" "_s;
        const QString name = *row.name;
        // Written to the device's database and not into the view model, so a test sees what the
        // view model does when a changed row reaches it.
        run(database.db->officeDao().replaceOffice(row));
        runUntil([&] { return vm->state().office && vm->state().office->name == name; }, std::chrono::seconds(5));
        drainEvents();
    }
    // Fills the edit fields without saving the practice. connectEmailDomain() is expected to work
    // from these texts, as no save runs between typing and connecting.
    void typeOwnAddress(const QString& email, const QString& website)
    {
        vm->controller(OfficeField::email)->setText(email);
        vm->controller(OfficeField::website)->setText(website);
    }
    // Counts back from the clock the view model was given, so an age such as 47 hours means the
    // same on both sides.
    DateTime hoursAgo(int hours) const { return DateTime::now(clock).add(-std::chrono::hours(hours)); }
};

// Lists base texts first and button labels after them, so the order says nothing about the layout.
// Hidden widgets count as well. Callers should ask whether a text is contained, not where it
// stands.
QStringList texts(const QWidget* widget)
{
    QStringList found;
    for (const BaseText* text : widget->findChildren<BaseText*>())
        found << text->text();
    for (const KitButton* button : widget->findChildren<KitButton*>())
        found << button->text();
    return found;
}

} // namespace

TEST(OwnDomain, ReadsTheBareDomainOfAddressesAndWebsites)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> domain;
    };
    const Case cases[] = {
        {"website with scheme, www and path", u"https://www.praxis-beispiel.de/kontakt"_s, u"praxis-beispiel.de"_s},
        {"e-mail in capitals", u"info@Praxis.DE"_s, u"praxis.de"_s},
        {"blanks around", u"  http://WWW.Praxis-Nord.de  "_s, u"praxis-nord.de"_s},
        {"several @", u"a@b@mail.praxis.de"_s, u"mail.praxis.de"_s},
        {"no dot", u"localhost"_s, std::nullopt},
        {"blank", u"   "_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(own_domain::extractDomain(c.text), c.domain);
    }
    EXPECT_EQ(own_domain::deriveOwnDomain(u""_s, u"www.praxis-sued.de"_s), u"praxis-sued.de"_s) << "the website when no e-mail";
    EXPECT_EQ(own_domain::deriveOwnDomain(u"info@praxis.de"_s, u"www.andere.de"_s), u"praxis.de"_s) << "the e-mail first";
    // The two counts belong together: the first notices an entry added or lost, the second an
    // entry that is there twice. Whoever extends the list changes both numbers.
    const QStringList& free = own_domain::freeMailDomains();
    EXPECT_EQ(free.size(), 24);
    EXPECT_EQ(QSet<QString>(free.begin(), free.end()).size(), 24) << "no domain twice";
    // The question ignores case, so an address typed in capitals is still recognised as free mail.
    EXPECT_TRUE(own_domain::isFreeMailDomain(u"GMX.de"_s));
    EXPECT_FALSE(own_domain::isFreeMailDomain(u"praxis-beispiel.de"_s));
}

TEST(LinkTiles, StatusFollowsThePracticeRow)
{
    // A fixed point in time, so the ages below do not depend on when the test runs.
    const DateTime now = DateTime::utc(2026, 3, 10, 12);
    struct Case {
        const char* name;
        std::optional<QString> status;
        std::optional<int> startedHoursAgo;
        QString pill;
    };
    // A started link counts as pending at 47 hours and no longer at 49, so the limit lies between
    // them. Without a start no age can be worked out, and the row counts as not connected.
    // "connected" and "error" carry 49 hours to show that age matters for "pending" alone.
    const Case bank[] = {
        {"started 47 hours ago", u"pending"_s, 47, u"Wird verbunden"_s},
        {"started 49 hours ago", u"pending"_s, 49, u"Nicht verbunden"_s},
        {"pending without a start", u"pending"_s, std::nullopt, u"Nicht verbunden"_s},
        {"connected", u"connected"_s, 49, u"Verbunden"_s},
        {"failed fetch", u"error"_s, 49, u"Fehler"_s},
        {"never linked", std::nullopt, std::nullopt, u"Nicht verbunden"_s},
    };
    for (const Case& c : bank) {
        SCOPED_TRACE(c.name);
        Office office;
        office.bankConnectionStatus = c.status;
        if (c.startedHoursAgo)
            office.bankConnectionStartedAt = now.add(-std::chrono::hours(*c.startedHoursAgo));
        // Two steps: the row and the time give the pending flag, then status and flag give the
        // pill. At 49 hours the view gets "pending" with false and says "Nicht verbunden".
        EXPECT_EQ(bankStatusView(c.status, isBankConnectionPending(office, now)).pill, c.pill);
    }
    EXPECT_EQ(bankStatusView(u"pending"_s, true).description,
              u"Anbindung gestartet – schließe die Anmeldung bei deiner Bank ab."_s);

    struct DomainCase {
        const char* name;
        std::optional<QString> status;
        bool cloudflare;
        LinkStatusView view;
    };
    // Pill, colour and description are compared as one value. The Cloudflare flag changes the
    // description while pending and has no effect on the error case, which sets it too. A status
    // the view does not know, here "verified", falls back to "Nicht verbunden".
    const DomainCase domain[] = {
        {"connected", u"connected"_s, false,
         {u"Verbunden"_s, ThemeHelpers::statusGreen(), u"Eigene Domain ist verifiziert – E-Mails werden über deine Domain versendet."_s}},
        {"pending by Cloudflare", u"pending"_s, true,
         {u"Wird verbunden"_s, ThemeHelpers::statusTeal(), u"DNS-Einträge über Cloudflare gesetzt – die Domain wird automatisch verifiziert."_s}},
        {"pending by hand", u"pending"_s, false,
         {u"Wird verbunden"_s, ThemeHelpers::statusTeal(), u"DNS-Einträge ausstehend – sobald sie aktiv sind, wird die Domain automatisch verifiziert."_s}},
        {"error", u"error"_s, true, {u"Fehler"_s, ThemeHelpers::statusRed(), u"Verifizierung fehlgeschlagen. Bitte DNS-Einträge prüfen."_s}},
        {"unknown", u"verified"_s, false,
         {u"Nicht verbunden"_s, ThemeHelpers::statusRed(), u"Noch keine eigene Absender-Domain verbunden."_s}},
    };
    for (const DomainCase& c : domain) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(emailDomainStatusView(c.status, c.cloudflare), c.view);
    }
}

TEST(LinkTiles, ShowTheButtonsOfTheirState)
{
    struct DomainCase {
        const char* name;
        EmailDomainTile::Values values;
        QStringList buttons;
    };
    // The DNS button depends on records being at hand, not on the status alone: the error case has
    // none and offers removal only. While connecting, the single button stays but is disabled and
    // says so.
    const DomainCase domainCases[] = {
        {"not connected", {}, {u"Domain verbinden"_s}},
        {"connecting", {.connecting = true}, {u"Bitte warten…"_s}},
        {"pending with records", {.status = u"pending"_s, .hasDnsRecords = true}, {u"DNS-Einträge"_s, u"Domain entfernen"_s}},
        {"error without records", {.status = u"error"_s}, {u"Domain entfernen"_s}},
        {"connected", {.status = u"connected"_s, .domain = u"praxis.de"_s}, {u"Domain entfernen"_s}},
    };
    for (const DomainCase& c : domainCases) {
        SCOPED_TRACE(c.name);
        EmailDomainTile tile({.onConnect = [] {}, .onShowDns = [] {}, .onDisconnect = [] {}});
        tile.setValues(c.values);
        QStringList buttons;
        // The search also finds hidden children, so a button the state does not call for must be
        // absent, not merely hidden. Each case builds its own tile, so nothing is left over from
        // the case before.
        for (const KitButton* button : tile.findChildren<KitButton*>()) {
            buttons << button->text();
            EXPECT_EQ(button->isEnabled(), !c.values.connecting) << button->text().toStdString();
        }
        EXPECT_EQ(buttons, c.buttons);
        // Comparing two truth values checks both directions: the line with the domain must be
        // there when connected and must be missing in the other states.
        EXPECT_EQ(texts(&tile).contains(u"Absender-Domain: praxis.de"_s), c.values.status == u"connected"_s);
    }

    struct BankCase {
        const char* name;
        BankLinkTile::Values values;
        QString button;
        bool enabled;
    };
    // `connecting` covers both directions, and the status tells them apart: without a link the
    // busy button reads "Öffne…", with one it reads "Bitte warten…". A pending link keeps the
    // connect button enabled, so the user can start over after leaving the bank's form.
    const BankCase bankCases[] = {
        {"not connected", {}, u"Konto verbinden"_s, true},
        {"pending: restarted with the same button", {.status = u"pending"_s, .pending = true}, u"Konto verbinden"_s, true},
        {"opening", {.connecting = true}, u"Öffne…"_s, false},
        {"connected", {.status = u"connected"_s}, u"Bankverbindung trennen"_s, true},
        {"disconnecting", {.status = u"connected"_s, .connecting = true}, u"Bitte warten…"_s, false},
    };
    for (const BankCase& c : bankCases) {
        SCOPED_TRACE(c.name);
        BankLinkTile tile({.onConnect = [] {}, .onDisconnect = [] {}});
        tile.setValues(c.values);
        const QList<KitButton*> buttons = tile.findChildren<KitButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), c.button);
        EXPECT_EQ(buttons[0]->isEnabled(), c.enabled);
    }
}

TEST(OfficeLinks, AFreeMailOrMissingDomainAsksNothingOfTheBackend)
{
    LinksWorld w;
    // gmx.de is a valid domain, but one of the free-mail set, so the user gets the explaining
    // dialog.
    w.typeOwnAddress(u"praxis.sonne@gmx.de"_s, QString());
    w.run(w.vm->connectEmailDomain());
    EXPECT_EQ(w.asked, QStringList{u"Eigene Domain nötig"_s});

    // "praxis" has no dot, so no domain can be read from either field. This way ends in an error
    // toast in place of the dialog. The empty request list below covers both attempts.
    w.typeOwnAddress(QString(), u"praxis"_s);
    w.run(w.vm->connectEmailDomain());
    EXPECT_EQ(w.shown(), QStringList{u"error: Bitte zuerst eine Webseite oder E-Mail mit eigener Domain hinterlegen."_s});
    EXPECT_TRUE(w.invoked(u"connect_email_domain"_s).empty());
    EXPECT_FALSE(w.vm->state().emailDomainConnecting);
}

TEST(OfficeLinks, ConnectingADomainFollowsTheServersAnswer)
{
    // The middle element is a text, not an object. Three elements therefore have to become two
    // records in the state and in the dialog.
    const Row records{{"dns_records", Row::array({Row{{"type", "TXT"}, {"name", "resend._domainkey"}, {"value", "p=abc"}},
                                                  "not a record",
                                                  Row{{"type", "MX"}, {"name", "send"}, {"value", "feedback"}, {"priority", 10}}})}};
    struct Case {
        const char* name;
        std::optional<FunctionResponse> response;  // none: the embedded backend's own answer
        QString choice;
        QStringList asked;
        QStringList toasts;
        std::optional<size_t> records;
    };
    // The last value is what the state holds afterwards. Records stay there even when the user
    // answers "later". A good answer without `dns_records` leaves an empty list and opens no
    // dialog, while a failed or unreadable answer leaves no list at all.
    const std::vector<Case> cases = {
        {"records, entered by hand", answer(200, records), u"manual"_s,
         {u"DNS-Einträge setzen"_s, u"DNS-Einträge für die eigene Domain"_s}, {}, 2},
        {"records, later", answer(200, records), u"later"_s, {u"DNS-Einträge setzen"_s}, {}, 2},
        {"no records", answer(200, Row::object()), u"manual"_s, {}, {}, 0},
        {"no map", answer(200, "ok"), u"manual"_s, {}, {u"error: Domain-Anbindung fehlgeschlagen."_s}, std::nullopt},
        {"claimed", answer(409, Row{{"error", "domain_claimed_by_other_office"}}), u"manual"_s, {},
         {u"error: Diese Domain ist bereits von einer anderen Praxis verbunden."_s}, std::nullopt},
        {"not available here", std::nullopt, u"manual"_s, {},
         {u"error: Domain-Anbindung fehlgeschlagen. Bitte erneut versuchen."_s}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinksWorld w;
        if (c.response)
            w.script(u"connect_email_domain"_s, *c.response);
        w.setupChoice = c.choice;
        // The two fields name different domains on purpose. The request must carry the one from
        // the e-mail, in lower case: "Info@Praxis-Beispiel.de" gives "praxis-beispiel.de".
        w.typeOwnAddress(u"Info@Praxis-Beispiel.de"_s, u"https://www.andere.de"_s);
        w.run(w.vm->connectEmailDomain());
        const std::vector<Row> bodies = w.invoked(u"connect_email_domain"_s);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0], (Row{{"domain", "praxis-beispiel.de"}, {"office_id", w.officeA}}));
        EXPECT_EQ(w.asked, c.asked);
        EXPECT_EQ(w.shown(), c.toasts);
        const std::optional<std::vector<Row>>& held = w.vm->state().emailDomainDnsRecords;
        // Turns the list into an optional count, so that an empty list (0) and no list (no value)
        // remain different results.
        EXPECT_EQ(held ? std::optional<size_t>(held->size()) : std::nullopt, c.records);
        // Two dialogs were asked for only in the case entered by hand, the one in which the
        // records are shown.
        if (c.asked.size() == 2) {
            ASSERT_EQ(w.shownRecords.size(), 2u) << "the element that is no map is left out";
            EXPECT_EQ(w.shownRecords[1]["priority"], 10);
        }
        EXPECT_FALSE(w.vm->state().emailDomainConnecting);
    }

    // A second tap while the first call runs does nothing.
    LinksWorld w;
    w.script(u"connect_email_domain"_s, answer(200, Row::object()));
    w.typeOwnAddress(u"info@praxis-beispiel.de"_s, QString());
    w.holdCalls = true;
    // Started without waiting for its end: it stops where it asks for the practice's id, since
    // calls are held.
    detach(w.vm->connectEmailDomain());
    EXPECT_TRUE(runUntil([&] { return w.vm->state().emailDomainConnecting; }, std::chrono::seconds(5)));
    // Has to return by itself. If it got as far as asking for the id it would wait for `release`,
    // which is sent on the next line, after this call.
    w.run(w.vm->connectEmailDomain());
    w.release.add(true);
    EXPECT_TRUE(runUntil([&] { return !w.vm->state().emailDomainConnecting; }, std::chrono::seconds(5)));
    EXPECT_EQ(w.invoked(u"connect_email_domain"_s).size(), 1u);
}

TEST(OfficeLinks, CloudflareSetUpNeedsATokenAndNamesEachFailure)
{
    struct Case {
        const char* name;
        std::optional<FunctionResponse> response;
        QString toast;
    };
    // With status 200 the `status` in the body picks the text. Otherwise the error code does:
    // known codes have their own text, an unknown one gives the general text about DNS records,
    // and an answer without a code points to the token's rights. The word before the colon is the
    // kind of toast.
    const std::vector<Case> cases = {
        {"verified at once", answer(200, Row{{"status", "connected"}}), u"info: Domain über Cloudflare eingerichtet und verifiziert."_s},
        {"still pending", answer(200, Row{{"status", "pending"}}),
         u"info: DNS-Einträge in Cloudflare gesetzt — die Domain wird automatisch verifiziert."_s},
        {"zone not found", answer(400, Row{{"error", "cloudflare_zone_not_found"}}),
         u"error: Domain in Cloudflare nicht gefunden. Läuft sie wirklich über Cloudflare und hat der Token Zugriff auf diese Zone?"_s},
        {"no mail service", answer(500, Row{{"error", "resend_not_configured"}}),
         u"error: E-Mail-Versand (Resend) ist noch nicht konfiguriert."_s},
        {"other code", answer(400, Row{{"error", "dns_write_failed"}}),
         u"error: Die Domain konnte nicht eingerichtet werden. Bitte prüfe die DNS-Einträge."_s},
        {"no code", answer(403, Row::object()),
         u"error: Cloudflare-Einrichtung fehlgeschlagen. Verwende die Vorlage \"Edit zone DNS\" (Zone lesen + DNS bearbeiten)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinksWorld w;
        if (c.response)
            w.script(u"setup_email_domain_cloudflare"_s, *c.response);
        // The blanks around the token must be gone from the request, as the body below shows.
        w.token = u"  cf-token  "_s;
        w.run(w.vm->setupEmailDomainViaCloudflare());
        const std::vector<Row> bodies = w.invoked(u"setup_email_domain_cloudflare"_s);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0], (Row{{"cloudflare_token", "cf-token"}, {"office_id", w.officeA}}));
        EXPECT_EQ(w.shown(), QStringList{c.toast});
        EXPECT_FALSE(w.vm->state().emailDomainConnecting);
    }

    // Both ways to end up without a token: the dialog cancelled, and a text that is empty once
    // trimmed. The dialog has been asked for in both, so it is the answer that stops the request.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(u"   "_s)}) {
        LinksWorld w;
        w.token = token;
        w.run(w.vm->setupEmailDomainViaCloudflare());
        EXPECT_EQ(w.asked, QStringList{u"Automatisch über Cloudflare"_s});
        EXPECT_TRUE(w.invoked(u"setup_email_domain_cloudflare"_s).empty()) << "cancelled or empty: no request";
    }

    // Chosen after a connect: the session remembers Cloudflare for the tile's text.
    LinksWorld w;
    // One record is needed here: with an empty list the question for the method would not come up,
    // and the path to Cloudflare would not be reached.
    w.script(u"connect_email_domain"_s, answer(200, Row{{"dns_records", Row::array({Row{{"type", "TXT"}}})}}));
    w.script(u"setup_email_domain_cloudflare"_s, answer(200, Row{{"status", "pending"}}));
    w.setupChoice = u"cloudflare"_s;
    w.token = u"tok"_s;
    w.typeOwnAddress(QString(), u"praxis-beispiel.de"_s);
    w.run(w.vm->connectEmailDomain());
    EXPECT_TRUE(w.vm->state().emailDomainCloudflareUsed);
    EXPECT_EQ(w.invoked(u"setup_email_domain_cloudflare"_s).size(), 1u);
}

TEST(OfficeLinks, VerificationRunsOnceAndOnlyForAPendingDomain)
{
    LinksWorld w;
    w.script(u"verify_email_domain"_s, answer(200, Row::object()));
    // A row that arrives with another status must start nothing, so the later request can be put
    // down to "pending".
    w.changePractice([](Office& o) { o.emailDomainStatus = u"error"_s; });
    EXPECT_TRUE(w.invoked(u"verify_email_domain"_s).empty());
    // Two rows with the same status arrive one after the other, told apart by the name
    // changePractice() alters. The second must not start a second verification.
    w.changePractice([](Office& o) { o.emailDomainStatus = u"pending"_s; });
    w.changePractice([](Office& o) { o.emailDomainStatus = u"pending"_s; });
    drainEvents();
    const std::vector<Row> bodies = w.invoked(u"verify_email_domain"_s);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], (Row{{"office_id", w.officeA}}));
    EXPECT_TRUE(w.shown().isEmpty()) << "the verification's answer is not shown";
}

TEST(OfficeLinks, RemovingTheDomainAsksFirst)
{
    {
        LinksWorld w;
        w.confirmAnswer = false;
        w.run(w.vm->disconnectEmailDomain());
        EXPECT_EQ(w.asked, QStringList{u"Domain entfernen?|Entfernen"_s});
        EXPECT_TRUE(w.invoked(u"disconnect_email_domain"_s).empty());
    }
    {
        LinksWorld w;
        // Nothing is scripted, so the embedded backend refuses. Unlike the toasts for connecting,
        // this one carries the server's own text after the colon; just its beginning is compared.
        w.run(w.vm->disconnectEmailDomain());
        ASSERT_EQ(w.shown().size(), 1);
        EXPECT_TRUE(w.shown()[0].startsWith(u"error: Domain konnte nicht entfernt werden: Die Funktion"_s))
            << "the embedded backend's code is shown: " << w.shown()[0].toStdString();
    }
    {
        LinksWorld w;
        w.script(u"disconnect_email_domain"_s, answer(200, Row::object()));
        w.run(w.vm->disconnectEmailDomain());
        EXPECT_EQ(w.shown(), QStringList{u"info: Domain entfernt."_s});
        // After a removal the state holds an empty list, not a missing one. The check for a value
        // comes first because the next line dereferences it.
        ASSERT_TRUE(w.vm->state().emailDomainDnsRecords);
        EXPECT_TRUE(w.vm->state().emailDomainDnsRecords->empty());
    }
    {
        // Both methods need a dialog before they can act, the confirmation or the token, so
        // without a parent widget neither may ask.
        LinksWorld w(false);
        w.run(w.vm->disconnectEmailDomain());
        w.run(w.vm->setupEmailDomainViaCloudflare());
        EXPECT_TRUE(w.asked.isEmpty()) << "without the screen no dialog";
    }
}

TEST(OfficeLinks, ConnectingTheBankOpensTheWebFormOrSaysWhy)
{
    struct Case {
        const char* name;
        std::optional<FunctionResponse> response;
        std::optional<QString> status;  // "connected", or "pending" started an hour ago
        QStringList toasts;
        size_t fetches;
        bool opened;
    };
    // `fetches` counts requests after the connect call, not those from preparing the row. Only a
    // web address is opened: a `file:` address gives the general error. An answer without a form
    // is an error for an unlinked practice, but a linked one gets a fetch with its info toast.
    // When a restart fails for a pending or connected link, a fetch follows without a toast of its
    // own, so the error is the only message.
    const std::vector<Case> cases = {
        {"not configured here", std::nullopt, std::nullopt,
         {u"error: Die Bank-Schnittstelle ist serverseitig nicht konfiguriert."_s}, 0, false},
        {"web form", answer(200, Row{{"webform_url", "https://bank.example/form?id=7"}}), std::nullopt, {}, 0, true},
        {"no web address", answer(200, Row{{"webform_url", "file:///etc/passwd"}}), std::nullopt,
         {u"error: Bankanbindung fehlgeschlagen. Bitte erneut versuchen."_s}, 0, false},
        {"no form, not linked", answer(200, Row::object()), std::nullopt,
         {u"error: Bankanbindung konnte nicht gestartet werden."_s}, 0, false},
        {"no form, linked: the fetch instead", answer(200, Row::object()), u"connected"_s,
         {u"info: Bankkonto wird geprüft – Umsätze werden importiert."_s}, 1, false},
        {"pending restart refused: the error shows, a silent fetch follows", std::nullopt, u"pending"_s,
         {u"error: Die Bank-Schnittstelle ist serverseitig nicht konfiguriert."_s}, 1, false},
        {"connected restart fails", answer(500, Row{{"error", "bank_down"}}), u"connected"_s,
         {u"error: Bankanbindung fehlgeschlagen. Bitte erneut versuchen."_s}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinksWorld w;
        if (c.response)
            w.script(u"connect_bank_account"_s, *c.response);
        // Scripted in every case, because fetches come both from preparing the row and from
        // connecting, and a successful one is what brings the info toast.
        w.script(u"fetch_bank_transactions"_s, answer(200, Row::object()));
        if (c.status) {
            const DateTime started = w.hoursAgo(1);
            w.changePractice([&](Office& o) {
                o.bankConnectionStatus = c.status;
                o.bankConnectionStartedAt = started;
            });
            // A row pending for an hour starts a fetch by itself. It has to be over, and its
            // request and toast removed, before connecting is tested, or they would be counted
            // below. Where no fetch comes, the wait ends after two seconds.
            runUntil([&] { return !w.invoked(u"fetch_bank_transactions"_s).empty(); }, std::chrono::seconds(2));
            w.controls.clearRequests();
            w.toasts->shown.clear();
        }
        w.run(w.vm->connectBankAccount());
        drainEvents();
        const std::vector<Row> bodies = w.invoked(u"connect_bank_account"_s);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0], (Row{{"callback_url", "lumrik://bank-return"}, {"office_id", w.officeA}}));
        EXPECT_EQ(w.shown(), c.toasts);
        EXPECT_EQ(w.invoked(u"fetch_bank_transactions"_s).size(), c.fetches);
        // The number is asserted before the first entry is read, so a browser that was not opened
        // fails the check and does not lead to an access past the end.
        ASSERT_EQ(w.browser->opened.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(w.browser->opened[0].first, QUrl(u"https://bank.example/form?id=7"_s));
        }
        EXPECT_FALSE(w.vm->state().bankConnecting);
    }
}

TEST(OfficeLinks, TheBanksReturnFetchesOncePerScreen)
{
    struct Case {
        const char* name;
        QString openedWith;
        std::optional<int> pendingHoursAgo;
        size_t fetches;
    };
    // Either reason is enough for a fetch: the app was opened with the bank's return address, or
    // the link is still pending. 47 and 49 hours stand on both sides of the same limit as in the
    // tile test.
    const Case cases[] = {
        {"returned from the bank", kBankReturn, std::nullopt, 1},
        {"link pending since 47 hours", QString(), 47, 1},
        {"link pending since 49 hours", QString(), 49, 0},
        {"neither", u"lumrik://other"_s, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinksWorld w;
        w.script(u"fetch_bank_transactions"_s, answer(200, Row::object()));
        // Set before the first row change, because an arriving row can already start the fetch, as
        // the connect test above relies on.
        w.openedWith = c.openedWith;
        const std::optional<DateTime> started =
            c.pendingHoursAgo ? std::optional<DateTime>(w.hoursAgo(*c.pendingHoursAgo)) : std::nullopt;
        // Three arriving rows and the direct call below give four occasions, yet at most one fetch
        // may come from one view model. The start was worked out once before the loop, so the rows
        // agree on it.
        for (int i = 0; i < 3; ++i) {
            w.changePractice([&](Office& o) {
                o.bankConnectionStatus = started ? std::optional<QString>(u"pending"_s) : std::nullopt;
                o.bankConnectionStartedAt = started;
            });
        }
        w.vm->maybeHandleBankReturn();
        drainEvents();
        const std::vector<Row> bodies = w.invoked(u"fetch_bank_transactions"_s);
        ASSERT_EQ(bodies.size(), c.fetches);
        if (c.fetches) {
            EXPECT_EQ(bodies[0], (Row{{"office_id", w.officeA}}));
        }
        EXPECT_EQ(w.shown(), c.fetches ? QStringList{u"info: Bankkonto wird geprüft – Umsätze werden importiert."_s} : QStringList{});
    }

    // A failed fetch is only logged.
    LinksWorld w;
    w.openedWith = kBankReturn;
    w.vm->maybeHandleBankReturn();
    // A recorded request does not mean the answer has been handled. The events are drained
    // afterwards, so a toast shown on failure would be there when the list is checked.
    runUntil([&] { return !w.invoked(u"fetch_bank_transactions"_s).empty(); }, std::chrono::seconds(2));
    drainEvents();
    EXPECT_TRUE(w.shown().isEmpty());
    EXPECT_TRUE(w.log.contains(u"❌ fetch_bank_transactions fehlgeschlagen: "_s));
}

TEST(OfficeLinks, DisconnectingTheBankAsksAndReports)
{
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available ? "disconnected" : "not available here");
        LinksWorld w;
        if (available)
            w.script(u"disconnect_bank_account"_s, answer(200, Row::object()));
        w.run(w.vm->disconnectBankAccount());
        EXPECT_EQ(w.asked, QStringList{u"Bankverbindung trennen?|Trennen"_s});
        // Compares the whole list, so a second request would fail as well as a wrong body.
        EXPECT_EQ(w.invoked(u"disconnect_bank_account"_s), (std::vector<Row>{Row{{"office_id", w.officeA}}}));
        EXPECT_EQ(w.shown(), QStringList{available ? u"info: Bank-Anbindung entfernt."_s
                                                   : u"error: Konto konnte nicht entfernt werden. Bitte erneut versuchen."_s});
    }
    LinksWorld w;
    w.confirmAnswer = false;
    w.run(w.vm->disconnectBankAccount());
    EXPECT_TRUE(w.invoked(u"disconnect_bank_account"_s).empty());
}

TEST(OfficeLinks, TheQuestionnairePinIsSetByAdminsThroughTheOnePrompt)
{
    LinksWorld w;
    EXPECT_FALSE(w.vm->state().hasQuestionnairePin);
    // The flag reaches the view model through the stream alone, so the events are drained before
    // the state is read.
    w.hasPin.add(true);
    drainEvents();
    EXPECT_TRUE(w.vm->state().hasQuestionnairePin) << "the app lock's answer";
    w.run(w.vm->setQuestionnairePin());
    EXPECT_EQ(w.asked, QStringList{u"Fragebogen-PIN"_s});

    w.role.add(UserRole::receptionist);
    drainEvents();
    w.run(w.vm->setQuestionnairePin());
    // Still the one prompt from the admin's call: the receptionist is turned away with a toast
    // before any dialog opens.
    EXPECT_EQ(w.asked.size(), 1);
    EXPECT_EQ(w.shown(), QStringList{u"blocked: Nur Admins vergeben den Fragebogen-PIN."_s});

    // A world of its own with the admin role, so the missing parent widget is the one thing that
    // can hold back the prompt.
    LinksWorld detached(false);
    detached.run(detached.vm->setQuestionnairePin());
    EXPECT_TRUE(detached.asked.isEmpty());
}

TEST(OfficeLinks, ThePinCardShowsWhetherAPinExistsAndWhoMaySetIt)
{
    struct Case {
        const char* name;
        QuestionnairePinSection::Values values;
        QString button;
        bool enabled;
        bool pill;
    };
    // The two flags act separately: `hasPin` picks the label and the pill, `canSet` only whether
    // the button is enabled. The receptionist therefore sees that a PIN exists but cannot change
    // it.
    const Case cases[] = {
        {"no PIN, admin", {.hasPin = false, .canSet = true}, u"PIN vergeben"_s, true, true},
        {"PIN, admin", {.hasPin = true, .canSet = true}, u"PIN ändern"_s, true, false},
        {"PIN, receptionist", {.hasPin = true, .canSet = false}, u"PIN ändern"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pressed = 0;
        QuestionnairePinSection card([&pressed] { ++pressed; });
        card.setValues(c.values);
        const QStringList shown = texts(&card);
        EXPECT_TRUE(shown.contains(u"Fragebogen-PIN"_s));
        EXPECT_TRUE(shown.contains(u"Schutz, wenn der Patient das Gerät hat"_s));
        EXPECT_EQ(card.findChild<StatusPill*>(u"noPinPill"_s) != nullptr, c.pill);
        auto* button = card.findChild<ButtonSecondary*>(u"setQuestionnairePin"_s);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->button()->text(), c.button);
        EXPECT_EQ(button->button()->isEnabled(), c.enabled);
        // A click on a disabled button has no effect, so the counter shows that the callback is
        // reached just when the user may set the PIN.
        button->button()->click();
        EXPECT_EQ(pressed, c.enabled ? 1 : 0);
    }
}
