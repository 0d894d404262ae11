/*
 * Keeps the catalogue's state and runs its actions. Listeners copy treatments, blocks, items,
 * therapists and one office setting into the state, and the filtered lists are computed from it on
 * request together with the current search text. Deletes and imports are coroutines that end in a
 * toast and leave the lists alone; a change shows up when the source emits again. A background
 * conversion, tried at most once per instance, copies treatments that look like sport therapies
 * into that category. Code that resumes after a wait checks a life token before it touches the
 * object.
 */
#include "app/ui/office/screens/leistungen/leistungen_view_model.h"

#include <algorithm>
#include <utility>

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/onboarding/default_treatment_import.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

// Used both to recognise sport therapies and to mark the copies made by convertSportTherapies, so
// those copies land in the sport list. The comparison is case-sensitive.
const QString kSportTherapyType = u"sporttherapie"_s;

bool isSportTherapy(const Treatment& treatment)
{
    return treatment.therapyType.value() == kSportTherapyType;
}

// The query must already be lower case, as query() delivers it, because only the value is lowered
// here. A missing value counts as empty text and so fails any non-empty query. Example: "Massage"
// with the query "sag" matches.
bool matchesQuery(const std::optional<QString>& value, const QString& query)
{
    return value.value_or(QString()).toLower().contains(query);
}

} // namespace

// The base class is initialised first, so it reads dependencies.toasts before the next initialiser
// moves the struct away.
LeistungenViewModel::LeistungenViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<LeistungenState>(LeistungenState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)), search_(std::make_shared<TextController>())
{
    // The search text lives in the controller and not in the state, so typing triggers no update()
    // and listeners have to be notified by hand.
    connect(search_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    // Builds an error handler for one message; the message is captured by value because the
    // handler outlives this constructor.
    const auto toastError = [this](const QString& message) {
        return [this, message](std::exception_ptr) { toastService().logError(dialogParent(), message); };
    };
    listenTo(
        dependencies_.treatments,
        [this](const std::vector<Treatment>& treatments) {
            update([&](LeistungenState& s) {
                s.treatments = treatments;
                // The revision grows when one of the four lists arrives, but not when the filters
                // or the room setting change.
                ++s.revision;
            });
            // Tried here as well as from the base load listener, because either the treatments or
            // the end of the first load may come last.
            runSportTherapyConversion();
        },
        toastError(u"Laden der Behandlungen fehlgeschlagen."_s));
    listenTo(
        dependencies_.serviceBlocks,
        [this](const std::vector<HeilpraktikerServiceBlock>& blocks) {
            update([&](LeistungenState& s) {
                s.serviceBlocks = blocks;
                ++s.revision;
            });
        },
        toastError(u"Laden der Leistungsblöcke fehlgeschlagen."_s));
    listenTo(
        dependencies_.serviceBlockItems,
        [this](const std::vector<HeilpraktikerServiceBlockItem>& items) {
            update([&](LeistungenState& s) {
                s.serviceBlockItems = items;
                ++s.revision;
            });
        },
        toastError(u"Laden der Block-Positionen fehlgeschlagen."_s));
    listenTo(
        dependencies_.therapists,
        [this](const std::vector<Therapist>& therapists) {
            update([&](LeistungenState& s) {
                s.therapists = therapists;
                ++s.revision;
            });
        },
        toastError(u"Laden der Therapeuten fehlgeschlagen."_s));
    listenTo(dependencies_.office, [this](const std::optional<Office>& office) {
        // A missing office and an unset flag both count as disabled.
        const bool enabled = office && office->roomManagementEnabled.value_or(false);
        if (enabled != state().roomManagementEnabled)
            update([&](LeistungenState& s) { s.roomManagementEnabled = enabled; });
    });
    // The notifier is optional; without it there is nothing to listen to and the conversion does
    // not run.
    if (dependencies_.initialBaseLoadDone)
        baseLoadListener_ = dependencies_.initialBaseLoadDone->addListener([this] { runSportTherapyConversion(); });
}

// Handles in shared ownership such as search_ can outlive this object, so the connection whose
// lambda captures this is cut here, also when dispose() was not called first.
LeistungenViewModel::~LeistungenViewModel()
{
    baseLoadListener_.cancel();
    if (search_)
        search_->disconnect(this);
}

// Both sources of callbacks are detached before the base class is disposed, so neither can call
// into a half-disposed view model.
void LeistungenViewModel::dispose()
{
    baseLoadListener_.cancel();
    search_->disconnect(this);
    ViewModelBase::dispose();
}

// Normalises the text for matchesQuery: "  Massage " becomes "massage". Input of nothing but
// spaces becomes empty and counts as no search.
QString LeistungenViewModel::query() const
{
    return search_->text().trimmed().toLower();
}

bool LeistungenViewModel::isSearching() const
{
    return !query().isEmpty();
}

// Until the therapists first arrive the optional is empty and a default TherapistRoleUsage is
// returned.
TherapistRoleUsage LeistungenViewModel::roleUsage() const
{
    // No role at all counts as every role used.
    return state().therapists ? TherapistRoleUsage::fromTherapists(*state().therapists) : TherapistRoleUsage{};
}

std::vector<Treatment> LeistungenViewModel::sportTreatments() const
{
    std::vector<Treatment> sport;
    for (const Treatment& treatment : state().treatments) {
        if (isSportTherapy(treatment))
            sport.push_back(treatment);
    }
    return sport;
}

// The exact complement of sportTreatments(): a treatment with any other therapy type ends up here,
// so none is lost between the two lists.
std::vector<Treatment> LeistungenViewModel::physioTreatments() const
{
    std::vector<Treatment> physio;
    for (const Treatment& treatment : state().treatments) {
        if (!isSportTherapy(treatment))
            physio.push_back(treatment);
    }
    return physio;
}

// The initial consultation filter and the search must both pass; for the search, a hit in either
// the name or the short name is enough.
std::vector<Treatment> LeistungenViewModel::filteredTreatments() const
{
    const QString q = query();
    std::vector<Treatment> shown;
    for (const Treatment& treatment : physioTreatments()) {
        if (state().filteredInitialConsultation && !treatment.initialConsultation)
            continue;
        if (!q.isEmpty() && !matchesQuery(treatment.name, q) && !matchesQuery(treatment.shortName, q))
            continue;
        shown.push_back(treatment);
    }
    return shown;
}

// Applies the search alone; the initial consultation filter has no effect on this list.
std::vector<Treatment> LeistungenViewModel::filteredSportTreatments() const
{
    const QString q = query();
    std::vector<Treatment> shown;
    for (const Treatment& treatment : sportTreatments()) {
        if (q.isEmpty() || matchesQuery(treatment.name, q) || matchesQuery(treatment.shortName, q))
            shown.push_back(treatment);
    }
    return shown;
}

std::vector<HeilpraktikerServiceBlock> LeistungenViewModel::filteredServiceBlocks() const
{
    const QString q = query();
    if (q.isEmpty())
        return state().serviceBlocks;
    std::vector<HeilpraktikerServiceBlock> shown;
    for (const HeilpraktikerServiceBlock& block : state().serviceBlocks) {
        // A block is also found through its positions: with the query "aku", a block named
        // "Erstgespräch" shows up if it has an item "Akupunktur". Deleted items do not count, and
        // a block without an id cannot be matched this way.
        const bool itemMatches = std::any_of(
            state().serviceBlockItems.cbegin(), state().serviceBlockItems.cend(),
            [&](const HeilpraktikerServiceBlockItem& item) {
                return !item.deleted && block.id && item.blockId == *block.id && matchesQuery(item.name, q);
            });
        if (matchesQuery(block.name, q) || itemMatches)
            shown.push_back(block);
    }
    return shown;
}

// The treatment is taken by value because the coroutine continues after the caller has returned,
// when a reference could dangle.
QCoro::Task<void> LeistungenViewModel::deleteTreatment(Treatment treatment)
{
    // Taken before the first wait, since afterwards this object may already be gone and could not
    // be asked.
    const LifeGuard::Token alive = lifeToken();
    bool deleted = false;
    try {
        // Without an id no call is made and deleted stays false, which leads to the error toast
        // below.
        if (treatment.id)
            deleted = co_await dependencies_.deleteTreatment(*treatment.id);
    } catch (...) {
        // An exception is treated like a refused delete, so both end in the same message.
        deleted = false;
    }
    if (!alive)
        co_return;
    if (deleted)
        toastService().logInfo(dialogParent(), u"Behandlung wurde gelöscht."_s);
    else
        toastService().logError(dialogParent(), u"Behandlung konnte nicht gelöscht werden."_s);
}

// Follows the same steps as deleteTreatment. Just the block's id is passed on; its items are not
// handled here.
QCoro::Task<void> LeistungenViewModel::deleteServiceBlock(HeilpraktikerServiceBlock block)
{
    const LifeGuard::Token alive = lifeToken();
    bool deleted = false;
    try {
        if (block.id)
            deleted = co_await dependencies_.deleteServiceBlock(*block.id);
    } catch (...) {
        deleted = false;
    }
    if (!alive)
        co_return;
    if (deleted)
        toastService().logInfo(dialogParent(), u"Leistungsblock wurde gelöscht."_s);
    else
        toastService().logError(dialogParent(), u"Leistungsblock konnte nicht gelöscht werden."_s);
}

QCoro::Task<void> LeistungenViewModel::importDefaultTreatmentsAction()
{
    const LifeGuard::Token alive = lifeToken();
    try {
        const qint64 officeId = co_await dependencies_.officeId();
        if (!alive)
            co_return;
        // The list is read after the wait for the office id, so the import compares against the
        // state as it is now. It holds both therapy types, not just the physio ones.
        const int added = co_await dependencies_.importDefaultTreatments(state().treatments, officeId);
        if (!alive)
            co_return;
        // Zero means nothing was left to add, which is a normal outcome and gets an info toast
        // instead of an error.
        if (added == 0)
            toastService().logInfo(dialogParent(), u"Alle Standardbehandlungen sind bereits vorhanden."_s);
        else
            toastService().logInfo(dialogParent(), QString::number(added) + u" Standardbehandlungen importiert."_s);
    } catch (...) {
        devLog(u"❌ importDefaultTreatments failed: "_s + describeError(std::current_exception()));
        // Logging needs nothing from this object, but the toast does, so only the toast depends on
        // the token.
        if (alive)
            toastService().logError(dialogParent(), u"Standardbehandlungen konnten nicht geladen werden."_s);
    }
}

QCoro::Task<void> LeistungenViewModel::importSportTherapyDefaultsAction()
{
    const LifeGuard::Token alive = lifeToken();
    try {
        const qint64 officeId = co_await dependencies_.officeId();
        if (!alive)
            co_return;
        const int added = co_await dependencies_.importDefaultSportTherapies(state().treatments, officeId);
        if (!alive)
            co_return;
        if (added == 0)
            toastService().logInfo(dialogParent(), u"Keine passenden Standard-Sporttherapien gefunden."_s);
        else
            toastService().logInfo(dialogParent(),
                                   QString::number(added) + u" Sporttherapie-Behandlung(en) hinzugefügt."_s);
    } catch (...) {
        devLog(u"❌ importDefaultSportTherapies failed: "_s + describeError(std::current_exception()));
        if (alive)
            toastService().logError(dialogParent(), u"Standard-Sporttherapien konnten nicht geladen werden."_s);
    }
}

// Changes visibility alone: hiding the bar does not reset filteredInitialConsultation, which keeps
// narrowing the list.
void LeistungenViewModel::toggleFilter()
{
    update([](LeistungenState& s) { s.showFilter = !s.showFilter; });
}

void LeistungenViewModel::setInitialConsultationFilter(bool value)
{
    update([&](LeistungenState& s) { s.filteredInitialConsultation = value; });
}

void LeistungenViewModel::runSportTherapyConversion()
{
    if (conversionAttempted_ || isDisposed())
        return;
    // Before the first load has finished, existing sport therapies may not have arrived yet, and
    // converting then could create duplicates.
    if (!dependencies_.initialBaseLoadDone || !dependencies_.initialBaseLoadDone->value())
        return;
    // Returns without using up the attempt, so a later emission with treatments can still start
    // the conversion.
    if (state().treatments.empty())
        return;
    // Set before the coroutine starts, because the treatments it adds can make the source emit and
    // lead back here. It is not reset after a failure, so this instance does not retry.
    conversionAttempted_ = true;
    detach(convertSportTherapies());
}

QCoro::Task<void> LeistungenViewModel::convertSportTherapies()
{
    const LifeGuard::Token alive = lifeToken();
    try {
        // Deleted records are included on purpose: a sport therapy that was once created and then
        // deleted still stops the conversion, so removed entries do not come back.
        const std::vector<Treatment> everything = co_await first(dependencies_.allTreatmentsIncludingDeleted);
        if (!alive)
            co_return;
        if (std::any_of(everything.cbegin(), everything.cend(), isSportTherapy))
            co_return;
        // Collected up front as copies, because a new emission can replace state().treatments
        // while the loop below is waiting.
        std::vector<Treatment> candidates;
        for (const Treatment& treatment : state().treatments) {
            if (!treatment.deleted && !isSportTherapy(treatment) && isSportTherapyLikeName(treatment.name, treatment.shortName))
                candidates.push_back(treatment);
        }
        if (candidates.empty())
            co_return;
        const qint64 officeId = co_await dependencies_.officeId();
        if (!alive)
            co_return;
        int added = 0;
        for (const Treatment& candidate : candidates) {
            // Starts from a fresh Treatment and leaves the id out, so the original stays as it is
            // and a new record is added beside it.
            Treatment copy;
            copy.name = candidate.name;
            copy.shortName = candidate.shortName;
            copy.duration = candidate.duration;
            copy.priceCents = candidate.priceCents;
            copy.officeId = officeId;
            copy.withoutTherapist = false;
            copy.initialConsultation = false;
            copy.deleted = false;
            copy.therapyType = Treatment::TherapyType(kSportTherapyType);
            co_await dependencies_.addTreatment(std::move(copy));
            ++added;
            // Checked after each add, since the next round uses dependencies_ again.
            if (!alive)
                co_return;
        }
        devLog(u"✅ "_s + QString::number(added) + u" Sporttherapie-Default(s) aus Behandlungen übernommen."_s);
    } catch (...) {
        devLog(u"❌ Sporttherapie-Defaults konnten nicht angelegt werden: "_s + describeError(std::current_exception()));
    }
}
