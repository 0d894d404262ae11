/*
 * Turns live streams of practice data into one state and derives the lists of the communication
 * screen from it on read. Each stream callback stores its value through an update that raises the
 * state's revision, and the lists are rebuilt on the next read when their cache no longer fits.
 * Search texts, sort order, admin right and review feedback live beside the state, so their
 * changes call notifyListeners() directly. The actions are coroutines: they take a life token
 * before waiting and touch the model afterwards only if it is still alive. Footer editing shares
 * one text field between the stream, the user and the drafted text.
 */
#include "app/ui/office/screens/communication/communication_view_model.h"

#include <algorithm>

#include <QStringList>

#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/mail_actions/failed_email_actions.h"
#include "app/data/services/communication/sent_email_status.h"
#include "platform/errors/error_hook.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Normalises a search for comparison with lower-cased texts: " Berg " becomes "berg". A field of
// blanks gives an empty string, which the filters treat as no search.
QString query(const std::shared_ptr<TextController>& controller)
{
    return controller->text().trimmed().toLower();
}

} // namespace

CommunicationViewModel::CommunicationViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<CommunicationState>(CommunicationState{}, dependencies.toasts, parent), d_(std::move(dependencies)),
      sentEmailSearch_(std::make_shared<TextController>()), pendingMailSearch_(std::make_shared<TextController>()),
      letterSearch_(std::make_shared<TextController>()), footerHtml_(std::make_shared<TextController>())
{
    // Search texts are not part of CommunicationState, so typing has to notify by hand. The footer
    // field is left out of this loop.
    for (const auto& controller : {sentEmailSearch_, pendingMailSearch_, letterSearch_})
        connect(controller.get(), &TextController::textChanged, this, [this] { notifyListeners(); });

    listenTo(
        d_.emailTemplates,
        [this](const std::vector<EmailTemplate>& templates) {
            markLoaded(templatesSource, [&](CommunicationState& s) { s.emailTemplates = templates; });
        },
        [this](std::exception_ptr) { loadFailed(templatesSource, u"Laden der E-Mail-Vorlagen fehlgeschlagen."_s); });
    listenTo(
        d_.sentEmails,
        [this](const std::vector<SentEmail>& emails) {
            // Invalidated before the update, so that whoever reads the entries in response to it
            // gets a rebuild and not the old grouping.
            invalidateEntries();
            markLoaded(sentEmailsSource, [&](CommunicationState& s) { s.sentEmails = emails; });
        },
        [this](std::exception_ptr) { loadFailed(sentEmailsSource, u"Laden der versendeten E-Mails fehlgeschlagen."_s); });
    listenTo(
        d_.patients,
        [this](const std::vector<Patient>& patients) {
            // The stream still carries deleted patients; dropping them here means that no list
            // built from the state can show them.
            std::vector<Patient> live;
            live.reserve(patients.size());
            std::copy_if(patients.begin(), patients.end(), std::back_inserter(live),
                         [](const Patient& patient) { return !patient.deleted; });
            invalidateEntries();
            markLoaded(patientsSource, [&](CommunicationState& s) { s.patients = std::move(live); });
        },
        [this](std::exception_ptr) { loadFailed(patientsSource, u"Laden der Patienten fehlgeschlagen."_s); });
    listenTo(
        d_.office,
        [this](const std::optional<Office>& office) {
            // Fills the field before the practice reaches the state, so both agree once the update
            // is seen. The practice is passed in because state().office is still the previous one
            // at this point.
            syncFooterHtmlController(office);
            markLoaded(officeSource, [&](CommunicationState& s) { s.office = office; });
        },
        [this](std::exception_ptr) { loadFailed(officeSource, u"Laden der Praxis fehlgeschlagen."_s); });
    if (d_.permissions) {
        listenTo(*d_.permissions, [this](const OfficePermissions& permissions) {
            permissionsSeen_ = true;
            setAdmin(permissions.can(OfficePermission::officeSettings));
        });
    }
    if (d_.messagingEnabled) {
        messagingEnabled_ = d_.messagingEnabled->value();
        // The notifier stores this callback, so capturing a shared pointer to it would make it
        // keep itself alive. The weak pointer avoids that cycle.
        const std::weak_ptr<ValueNotifier<bool>> notifier = d_.messagingEnabled;
        messagingListener_ = d_.messagingEnabled->addListener([this, notifier] {
            if (const auto live = notifier.lock()) {
                messagingEnabled_ = live->value();
                notifyListeners();
            }
        });
    }
    // The returned value is dropped; the model takes the switch only from the notifier above.
    if (d_.getMessagingEnabled)
        detach(d_.getMessagingEnabled());
    // Letter dispatches are not one of the counted sources: isLoading does not wait for them, and
    // an error only shows a toast. The revision is raised by hand because this path does not go
    // through markLoaded.
    listenTo(
        d_.letterDispatches,
        [this](const std::vector<LetterDispatch>& dispatches) {
            update([&](CommunicationState& s) {
                s.letterDispatches = dispatches;
                ++s.revision;
            });
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Laden der Briefe fehlgeschlagen."_s); });
    detach(loadReviewFeedback());
}

CommunicationViewModel::~CommunicationViewModel() = default;

void CommunicationViewModel::dispose()
{
    // The callback holds a bare pointer to this model, so it is cancelled before the base is
    // disposed.
    messagingListener_.cancel();
    ViewModelBase::dispose();
}

// Stores a source's value and recomputes isLoading in the same update. Raising the revision is
// essential: the state's comparison ignores the lists themselves, so a new list without it would
// count as no change. With templates, mails and patients already in, the first practice value
// turns isLoading off; later values only replace data and raise the revision.
void CommunicationViewModel::markLoaded(Source source, const std::function<void(CommunicationState&)>& store)
{
    loaded_[source] = true;
    const bool allLoaded = std::all_of(std::begin(loaded_), std::end(loaded_), [](bool loaded) { return loaded; });
    update([&](CommunicationState& s) {
        store(s);
        s.isLoading = !allLoaded;
        ++s.revision;
    });
}

// A failed source counts as loaded, otherwise one broken stream would leave the screen loading for
// good. Its data stays as it was, empty if nothing ever arrived, and the revision is not raised
// because no list changed. A value that arrives later is still stored by markLoaded.
void CommunicationViewModel::loadFailed(Source source, const QString& toast)
{
    loaded_[source] = true;
    const bool loading = !std::all_of(std::begin(loaded_), std::end(loaded_), [](bool loaded) { return loaded; });
    if (loading != state().isLoading)
        update([&](CommunicationState& s) { s.isLoading = loading; });
    toastService().logError(dialogParent(), toast);
}

void CommunicationViewModel::setAdmin(bool admin)
{
    if (admin == isAdmin_)
        return;
    isAdmin_ = admin;
    notifyListeners();
}

// --- Lists ---

const std::vector<SentEmailListEntry>& CommunicationViewModel::sentEmailEntries() const
{
    // Both vectors are rebuilt together and in the same order, so entryTexts_[i] belongs to
    // entries_[i]. The flag is needed besides the revision because the sort order is not part of
    // the state.
    if (!entriesValid_) {
        entries_ = communication::sentEmailEntries(state().sentEmails, state().patients, sortColumn_, sortAscending_);
        entryTexts_.clear();
        entryTexts_.reserve(entries_.size());
        for (const SentEmailListEntry& entry : entries_)
            entryTexts_.push_back(entry.searchText());
        entriesValid_ = true;
    }
    return entries_;
}

std::vector<int> CommunicationViewModel::filteredSentEmailIndexes() const
{
    // Has to come before any use of entryTexts_, since this call is what refreshes those texts.
    const std::vector<SentEmailListEntry>& entries = sentEmailEntries();
    const QString needle = query(sentEmailSearch_);
    std::vector<int> indexes;
    indexes.reserve(entries.size());
    for (int i = 0; i < int(entries.size()); ++i) {
        if (needle.isEmpty() || entryTexts_[std::size_t(i)].contains(needle))
            indexes.push_back(i);
    }
    return indexes;
}

// The index call reads the same cache that was just validated, so each index fits the entries
// referenced here. The pointers lead into entries_ and dangle once it is rebuilt.
std::vector<const SentEmailListEntry*> CommunicationViewModel::filteredSentEmailEntries() const
{
    const std::vector<SentEmailListEntry>& entries = sentEmailEntries();
    std::vector<const SentEmailListEntry*> kept;
    const std::vector<int> indexes = filteredSentEmailIndexes();
    kept.reserve(indexes.size());
    for (const int index : indexes)
        kept.push_back(&entries[std::size_t(index)]);
    return kept;
}

const CommunicationViewModel::Derived& CommunicationViewModel::derived() const
{
    const CommunicationState& s = state();
    // The cached revision starts at -1 and the state's at 0, so the first read always computes.
    // Afterwards the four results are reused until a list changes; toggling a letter filter does
    // not raise the revision and so costs no rebuild.
    if (derived_.revision != s.revision) {
        derived_.held = communication::pendingMailApprovals(s.sentEmails);
        derived_.letters = communication::letterEntries(s.sentEmails, s.patients, s.letterDispatches);
        derived_.openLetters = communication::pendingLetters(s.sentEmails);
        derived_.failed = communication::failedEmailsCount(s.sentEmails);
        derived_.revision = s.revision;
    }
    return derived_;
}

const std::vector<SentEmail>& CommunicationViewModel::pendingMailApprovals() const
{
    return derived().held;
}

std::vector<SentEmail> CommunicationViewModel::filteredPendingMailApprovals() const
{
    // A copy, because the filter below erases from it and the cached list must stay complete.
    std::vector<SentEmail> held = pendingMailApprovals();
    const QString needle = query(pendingMailSearch_);
    if (needle.isEmpty())
        return held;
    std::erase_if(held, [&](const SentEmail& email) {
        const QString text = QStringList{letterPatientName(email), heldMailKindLabel(email), email.subject,
                                         email.recipientEmail}
                                 .join(u' ')
                                 .toLower();
        return !text.contains(needle);
    });
    return held;
}

const std::vector<LetterListEntry>& CommunicationViewModel::letterEntries() const
{
    return derived().letters;
}

std::vector<LetterListEntry> CommunicationViewModel::filteredLetterEntries() const
{
    std::vector<LetterListEntry> entries = letterEntries();
    // With neither a filter nor a search, the whole list is returned without testing the entries.
    if (state().letterFilters.isEmpty() && letterSearch_->text().trimmed().isEmpty())
        return entries;
    const QSet<QString>& filters = state().letterFilters;
    const QString needle = query(letterSearch_);
    std::erase_if(entries, [&](const LetterListEntry& entry) {
        // Selected filters widen each other, while the search narrows the result. With filters A
        // and B set, an entry with key A stays only if it also matches the search; no filter at
        // all lets every key through.
        return (!filters.isEmpty() && !filters.contains(entry.filterKey())) || !entry.matches(needle);
    });
    return entries;
}

const std::vector<SentEmail>& CommunicationViewModel::pendingLetters() const
{
    return derived().openLetters;
}

int CommunicationViewModel::failedEmailsCount() const
{
    return derived().failed;
}

QString CommunicationViewModel::letterPatientName(const SentEmail& email) const
{
    return communication::letterPatientName(email, state().patients);
}

// Searches in two passes so that an identifier match anywhere in the list beats a title match that
// stands earlier. If row 1 matches by title and row 2 by identifier, row 2 supplies the text.
// Deleted rows are skipped in both passes, and a matching row's body is returned even when it is
// empty. Without a salutation callback the informal default is used.
QString CommunicationViewModel::resolveTemplateText(const EmailTemplateDefinition& definition) const
{
    const auto& templates = state().emailTemplates;
    for (const EmailTemplate& row : templates) {
        if (!row.deleted && row.identifier == definition.identifier)
            return row.body;
    }
    for (const EmailTemplate& row : templates) {
        if (!row.deleted && row.title == definition.title)
            return row.body;
    }
    const bool formal = d_.isFormalSalutation && d_.isFormalSalutation();
    return formal ? definition.formalBody : definition.informalBody;
}

// --- Changes ---

void CommunicationViewModel::toggleLetterFilter(const QString& key, bool selected)
{
    update([&](CommunicationState& s) {
        QSet<QString> filters = s.letterFilters;
        if (selected)
            filters.insert(key);
        else
            filters.remove(key);
        s.letterFilters = filters;
    });
}

void CommunicationViewModel::toggleLetterFilterRow()
{
    update([](CommunicationState& s) { s.showLetterFilter = !s.showLetterFilter; });
}

// The sort lies outside the state, so the cached entries must be invalidated and the listeners
// told explicitly; no revision changes here.
void CommunicationViewModel::sortSentEmails(std::optional<QString> column, bool ascending)
{
    sortColumn_ = std::move(column);
    sortAscending_ = ascending;
    invalidateEntries();
    notifyListeners();
}

// --- Actions ---

QCoro::Task<bool> CommunicationViewModel::retryFailedEmail(SentEmail email, QString address)
{
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<RetryFailedEmailAnswer> call = retryFailedEmailCall(d_.client, std::move(email), std::move(address));
    const RetryFailedEmailAnswer result = co_await call;
    if (result.result == RetryFailedEmailResult::notTried)
        co_return false;
    if (alive) {
        if (result.result == RetryFailedEmailResult::resent)
            toastService().logInfo(dialogParent(), retryFailedEmailToast(result));
        else
            toastService().logError(dialogParent(), retryFailedEmailToast(result));
    }
    co_return result.result == RetryFailedEmailResult::resent;
}

QCoro::Task<bool> CommunicationViewModel::ignoreFailedEmail(SentEmail email)
{
    // Without an id there is no stored row to mark, so nothing is written and no error is shown.
    if (!email.id)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<bool> write = ignoreFailedEmailWrite(d_.entities, std::move(email));
    const bool ok = co_await write;
    if (alive && !ok)
        toastService().logError(dialogParent(), QString::fromUtf8(kIgnoreFailedEmailError));
    co_return ok;
}

// Started by the constructor. A failure is only logged and leaves the current entries in place;
// the loading flag is cleared after success, after failure and when no loader is given, so the
// section does not stay in its loading look.
QCoro::Task<void> CommunicationViewModel::loadReviewFeedback()
{
    const LifeGuard::Token alive = lifeToken();
    if (d_.loadReviewFeedback) {
        QCoro::Task<Outcome<std::vector<PatientReviewFeedbackEntry>>> loading = outcomeOf(d_.loadReviewFeedback());
        const Outcome<std::vector<PatientReviewFeedbackEntry>> loaded = co_await loading;
        if (!alive)
            co_return;
        if (loaded.error)
            devLog(u"❌ Patienten-Feedback nicht ladbar: "_s + describeError(loaded.error));
        else
            reviewFeedback_ = *loaded.value;
    }
    reviewFeedbackLoading_ = false;
    notifyListeners();
}

// The entry is taken by value because it is needed again after the wait, when the caller's copy
// may be gone.
QCoro::Task<void> CommunicationViewModel::dismissReviewFeedback(PatientReviewFeedbackEntry entry)
{
    if (!d_.dismissReviewFeedback)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<Outcome<void>> dismissing = outcomeOf(d_.dismissReviewFeedback(entry.id));
    const Outcome<void> dismissed = co_await dismissing;
    if (!alive)
        co_return;
    if (dismissed.error) {
        devLog(u"❌ Patienten-Feedback ausblenden fehlgeschlagen: "_s + describeError(dismissed.error));
        if (dialogParentShown())
            toastService().logError(dialogParent(), u"Feedback konnte nicht ausgeblendet werden."_s);
        co_return;
    }
    // Removed only after the call succeeded, and by id, not by position, since the list may have
    // been reloaded during the wait.
    std::erase_if(reviewFeedback_, [&](const PatientReviewFeedbackEntry& shown) { return shown.id == entry.id; });
    notifyListeners();
}

// --- E-mail footer ---

QString CommunicationViewModel::defaultFooterHtml() const
{
    return EmailEditorUtils::defaultFooterHtml(d_.isFormalSalutation && d_.isFormalSalutation());
}

QString CommunicationViewModel::resolveFooterHtml(const std::optional<Office>& office) const
{
    // A missing practice, a missing footer and one made only of blanks all end up as an empty
    // string here and so lead to the default.
    const QString stored = office ? office->emailFooterHtml.value_or(QString()).trimmed() : QString();
    return stored.isEmpty() ? defaultFooterHtml() : stored;
}

void CommunicationViewModel::syncFooterHtmlController(const std::optional<Office>& office)
{
    // A practice update from another device must not overwrite what is being typed.
    if (!(footerHtmlFilled_ && state().isEditingFooterHtml)) {
        const QString resolved = resolveFooterHtml(office);
        if (footerHtml_->text() != resolved)
            footerHtml_->setText(resolved);
    }
    // Set even when the fill was skipped. Until the first call the field is filled regardless of
    // editing; from then on, editing protects it.
    footerHtmlFilled_ = true;
}

QString CommunicationViewModel::footerHtmlPreview() const
{
    if (!state().isEditingFooterHtml)
        return resolveFooterHtml(state().office);
    const QString typed = footerHtml_->text();
    return typed.trimmed().isEmpty() ? resolveFooterHtml(state().office) : typed;
}

void CommunicationViewModel::startEditingFooterHtml()
{
    // Filled afresh because the field may still be empty, for example when the practice never
    // loaded.
    const QString resolved = resolveFooterHtml(state().office);
    if (footerHtml_->text() != resolved)
        footerHtml_->setText(resolved);
    update([](CommunicationState& s) { s.isEditingFooterHtml = true; });
}

void CommunicationViewModel::cancelEditingFooterHtml()
{
    // Reads the practice from the current state, so an update that was held back from the field
    // during editing shows up now.
    footerHtml_->setText(resolveFooterHtml(state().office));
    update([](CommunicationState& s) { s.isEditingFooterHtml = false; });
}

QCoro::Task<void> CommunicationViewModel::saveFooterHtml()
{
    // The flag is set before the wait below, so a second call during a running save ends here.
    if (state().isSavingFooterHtml)
        co_return;
    const std::optional<Office> office = state().office;
    if (!office || !office->id) {
        toastService().logError(dialogParent(), u"Praxisdaten fehlen."_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    update([](CommunicationState& s) { s.isSavingFooterHtml = true; });
    QString html = footerHtml_->text().trimmed();
    if (html.isEmpty())
        html = defaultFooterHtml();

    // Only the footer column: writing the whole row from this copy could undo practice columns changed
    // meanwhile (the messaging switch, another device).
    bool written = false;
    // Without a writer, written stays false and the save is reported as failed. A thrown error and
    // a plain false lead to the same toast, but only the error is logged.
    if (d_.updateOfficeFields) {
        QCoro::Task<Outcome<bool>> writing =
            outcomeOf(d_.updateOfficeFields(*office->id, Row{{"email_footer_html", html.toStdString()}}));
        const Outcome<bool> outcome = co_await writing;
        if (!alive)
            co_return;
        if (outcome.error)
            devLog(u"❌ Footer speichern fehlgeschlagen: "_s + describeError(outcome.error));
        written = !outcome.error && *outcome.value;
    }
    if (!written) {
        toastService().logError(dialogParent(), u"Footer konnte nicht gespeichert werden."_s);
        // Editing stays on, so the typed text remains in the field for another attempt.
        update([](CommunicationState& s) { s.isSavingFooterHtml = false; });
        co_return;
    }
    toastService().logInfo(dialogParent(), u"Footer gespeichert."_s);
    // The stored row as it is now (the stream brings the same shortly): the given practice with its footer.
    std::optional<Office> stored = state().office;
    // The state is read again after the wait because the stream may have brought newer columns
    // meanwhile; only the footer is laid over them. If the practice is gone or has another id, the
    // copy taken before the write is used.
    if (!stored || stored->id != office->id)
        stored = office;
    stored->emailFooterHtml = html;
    // All in one update: once editing is off, the preview reads the footer from state().office, so
    // ending the edit before storing the practice would briefly show the old one. The office is
    // not compared by the state either, hence the raised revision.
    update([&](CommunicationState& s) {
        s.isSavingFooterHtml = false;
        s.isEditingFooterHtml = false;
        s.office = stored;
        ++s.revision;
    });
}

QCoro::Task<bool> CommunicationViewModel::generateFooterFromDescription(QString description)
{
    const LifeGuard::Token alive = lifeToken();
    if (!d_.generateFooter) {
        toastService().logError(dialogParent(), u"KI-Footer fehlgeschlagen. Bitte erneut versuchen."_s);
        co_return false;
    }
    QCoro::Task<Outcome<std::optional<QString>>> drafting = outcomeOf(d_.generateFooter(std::move(description)));
    const Outcome<std::optional<QString>> drafted = co_await drafting;
    if (!alive)
        co_return false;
    // Two different misses: an error means the call failed, while an empty or blank draft means
    // that it answered without usable text. Each has its own toast, and both leave the field
    // untouched.
    if (drafted.error) {
        toastService().logError(dialogParent(), u"KI-Footer fehlgeschlagen. Bitte erneut versuchen."_s);
        co_return false;
    }
    const std::optional<QString>& html = *drafted.value;
    if (!html || html->trimmed().isEmpty()) {
        toastService().logError(dialogParent(), u"Footer konnte nicht erzeugt werden."_s);
        co_return false;
    }
    // Replaces whatever the field holds and saves nothing; saveFooterHtml() does that later.
    // Turning editing on also keeps the next practice update from overwriting the draft.
    footerHtml_->setText(*html);
    update([](CommunicationState& s) { s.isEditingFooterHtml = true; });
    co_return true;
}
