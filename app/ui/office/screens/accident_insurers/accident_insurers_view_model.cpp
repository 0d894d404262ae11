/*
 * Feeds a searchable list of accident insurers and carries out its writes. Lists from the stream
 * are sorted into the state, the search text goes into the same state, and filtered() derives the
 * visible rows from both on demand. Saving, deleting and importing are coroutines over injected
 * functions: each turns failures into a log line and a toast and checks a life token before using
 * members after a wait. None of them touches the list itself.
 */
#include "app/ui/office/screens/accident_insurers/accident_insurers_view_model.h"

#include <algorithm>
#include <cmath>

#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// Insurers are compared through their JSON, so a change in any serialised field makes the states
// differ. The four-iterator std::equal also returns false for lists of different length.
bool AccidentInsurersState::operator==(const AccidentInsurersState& other) const
{
    return query == other.query
        && std::equal(insurers.begin(), insurers.end(), other.insurers.begin(), other.insurers.end(),
                      [](const AccidentInsurer& a, const AccidentInsurer& b) { return a.toJson() == b.toJson(); });
}

// The base class is initialised first, so it reads dependencies.toasts before the whole struct is
// moved into the member.
AccidentInsurersViewModel::AccidentInsurersViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<AccidentInsurersState>(AccidentInsurersState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)), search_(std::make_shared<TextController>())
{
    connect(search_.get(), &TextController::textChanged, this, [this](const QString& text) { setQuery(text); });
    listenTo(
        dependencies_.insurers,
        [this](const std::vector<AccidentInsurer>& insurers) {
            // The stream hands out a const list, so sorting needs a copy of its own.
            std::vector<AccidentInsurer> sorted = insurers;
            // Code-unit order of the lower-cased names, as the list has always been shown.
            std::stable_sort(sorted.begin(), sorted.end(), [](const AccidentInsurer& a, const AccidentInsurer& b) {
                // "BG Bau" and "bg bau" compare equal and keep their incoming order. No locale
                // rules apply: "ä" is a higher code unit than "z" and sorts after it.
                return a.name.toLower().compare(b.name.toLower()) < 0;
            });
            update([&](AccidentInsurersState& s) { s.insurers = std::move(sorted); });
        },
        [this](std::exception_ptr) { error(u"Laden der Berufsgenossenschaften fehlgeschlagen."_s); });
}

AccidentInsurersViewModel::~AccidentInsurersViewModel() = default;

void AccidentInsurersViewModel::info(const QString& message)
{
    // Without a toast service the message is dropped.
    if (dependencies_.toasts)
        dependencies_.toasts->logInfo(dialogParent(), message);
}

void AccidentInsurersViewModel::error(const QString& message)
{
    if (dependencies_.toasts)
        dependencies_.toasts->logError(dialogParent(), message);
}

void AccidentInsurersViewModel::setQuery(const QString& query)
{
    update([&](AccidentInsurersState& s) { s.query = query; });
}

// Returns copies in the sorted order of the state. The query is trimmed and lower-cased first, so
// " Bau " becomes "bau" and finds "BG BAU". A missing IK or city counts as empty text, which
// cannot contain a non-blank query.
std::vector<AccidentInsurer> AccidentInsurersViewModel::filtered() const
{
    const QString q = state().query.trimmed().toLower();
    if (q.isEmpty())
        return state().insurers;
    std::vector<AccidentInsurer> found;
    for (const AccidentInsurer& insurer : state().insurers) {
        if (insurer.name.toLower().contains(q) || insurer.ik.value_or(QString()).contains(q)
            || insurer.city.value_or(QString()).toLower().contains(q))
            found.push_back(insurer);
    }
    return found;
}

QCoro::Task<void> AccidentInsurersViewModel::save(AccidentInsurer insurer)
{
    // The flag is set before the first wait, so a second click during a running save ends here and
    // cannot create the insurer twice.
    if (insurer.name.trimmed().isEmpty() || saving_)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    saving_ = true;
    const bool isNew = !insurer.id;
    bool stored = false;
    try {
        if (isNew) {
            QCoro::Task<qint64> asking = dependencies_.getOfficeId();
            const qint64 officeId = co_await asking;
            // The view model may have been destroyed during the wait; reading dependencies_ would
            // then touch freed memory. The flag needs no reset in that case, as it went with the
            // object.
            if (!alive)
                co_return;
            QCoro::Task<std::optional<AccidentInsurer>> adding = dependencies_.add(insurer.copyWith({.officeId = officeId}));
            const std::optional<AccidentInsurer> added = co_await adding;
            stored = added.has_value();
        } else {
            QCoro::Task<bool> updating = dependencies_.update(insurer);
            // The result goes into a local of the coroutine, so this assignment is valid even if
            // the view model is gone by now.
            stored = co_await updating;
        }
    } catch (...) {
        // A failed step ends here rather than on the event loop: the user sees the failure toast.
        devLog(u"❌ Berufsgenossenschaft speichern: "_s + describeError(std::current_exception()));
        // Execution continues below instead of returning, so the saving flag is cleared after a
        // failure too.
        stored = false;
    }
    if (!alive)
        co_return;
    saving_ = false;
    if (isNew) {
        if (stored)
            info(u"Berufsgenossenschaft wurde erstellt."_s);
        else
            error(u"Berufsgenossenschaft konnte nicht erstellt werden."_s);
    } else if (stored) {
        info(u"Berufsgenossenschaft wurde aktualisiert."_s);
    } else {
        error(u"Berufsgenossenschaft konnte nicht gespeichert werden."_s);
    }
}

// A false answer and an exception end in the same error toast; only the exception is logged as
// well.
QCoro::Task<void> AccidentInsurersViewModel::deleteInsurer(qint64 id)
{
    const LifeGuard::Token alive = lifeToken();
    bool removed = false;
    try {
        QCoro::Task<bool> removing = dependencies_.remove(id);
        removed = co_await removing;
    } catch (...) {
        devLog(u"❌ Berufsgenossenschaft löschen: "_s + describeError(std::current_exception()));
        removed = false;
    }
    if (!alive)
        co_return;
    if (removed)
        info(u"Berufsgenossenschaft wurde gelöscht."_s);
    else
        error(u"Berufsgenossenschaft konnte nicht gelöscht werden."_s);
}

std::optional<qint64> AccidentInsurersViewModel::addedCount(const Row& answer)
{
    if (answer.is_null())
        return 0;
    // Integers are tested before numbers in general, because is_number() is true for them too and
    // a detour through double would lose digits above 2^53.
    if (answer.is_number_integer())
        return answer.get<qint64>();
    if (answer.is_number()) {
        const double value = answer.get<double>();
        if (!std::isfinite(value))
            return std::nullopt;
        // Rounds towards zero: 3.9 gives 3 and -0.5 gives 0.
        return qint64(std::trunc(value));
    }
    return std::nullopt;
}

QCoro::Task<void> AccidentInsurersViewModel::importCatalog()
{
    const LifeGuard::Token alive = lifeToken();
    std::optional<qint64> added;
    try {
        QCoro::Task<qint64> asking = dependencies_.getOfficeId();
        const qint64 officeId = co_await asking;
        if (!alive)
            co_return;
        QCoro::Task<Row> seeding = dependencies_.rpc(u"seed_accident_insurers"_s, Row{{"p_office_id", officeId}});
        const Row answer = co_await seeding;
        added = addedCount(answer);
        // An answer such as the text "12" is not a number, so it is logged in full and reported as
        // a failure.
        if (!added)
            devLog(u"❌ seed_accident_insurers: keine Zahl als Antwort: "_s + QString::fromStdString(answer.dump()));
    } catch (...) {
        devLog(u"❌ seed_accident_insurers: "_s + describeError(std::current_exception()));
        added.reset();
    }
    if (!alive)
        co_return;
    // No count means failure, while zero is a success with nothing to add; the two must stay
    // apart.
    if (!added)
        error(u"Katalog konnte nicht geladen werden."_s);
    else if (*added == 0)
        info(u"Der Katalog ist bereits vollständig."_s);
    else
        info(QString::number(*added) + u" Träger aus dem DGUV-Katalog ergänzt."_s);
}
