/*
 * Gathers the therapists, the office, the service blocks and the rights from streams into one
 * state and derives the shown list from it. A new therapist list, a new query or a switched
 * inactive flag is first written to the state, then filterTherapists() works out the filtered list
 * from the full one. The rights are held beside the state, so their arrival only bumps the
 * revision.
 */
#include "app/ui/office/screens/therapists/therapists_view_model.h"

#include <algorithm>

#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

TherapistsViewModel::TherapistsViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<TherapistsState>(TherapistsState{}, dependencies.toasts, parent), d_(std::move(dependencies)),
      search_(std::make_shared<TextController>())
{
    listenTo(
        d_.therapists,
        [this](const std::vector<TherapistWithDetails>& therapists) {
            // The state's equality leaves out both lists, so without the bumped revision a changed
            // list would compare as equal to the old one.
            update([&](TherapistsState& s) {
                s.loaded = true;
                s.allTherapists = therapists;
                ++s.revision;
            });
            filterTherapists();
        },
        [](std::exception_ptr) { devLog(u"Laden der Therapeuten fehlgeschlagen."_s); });
    listenTo(
        d_.office,
        [this](const std::optional<Office>& office) {
            update([&](TherapistsState& s) { s.schedulingMode = officeSchedulingMode(office); });
        },
        [](std::exception_ptr) { devLog(u"Office laden fehlgeschlagen."_s); });
    listenTo(
        d_.serviceBlocks,
        [this](const std::vector<HeilpraktikerServiceBlock>& blocks) {
            // Built afresh for each delivery, so names of blocks that are gone do not linger;
            // blocks without an id are skipped.
            std::map<qint64, QString> names;
            for (const HeilpraktikerServiceBlock& block : blocks) {
                if (block.id)
                    names[*block.id] = block.name;
            }
            update([&](TherapistsState& s) { s.serviceBlockNamesById = std::move(names); });
        },
        [](std::exception_ptr) { devLog(u"Laden der Leistungsblöcke fehlgeschlagen."_s); });
    if (d_.permissions) {
        hasPermissionService_ = true;
        listenTo(*d_.permissions, [this](const OfficePermissions& permissions) {
            permissions_ = permissions;
            // permissions_ is not part of the state, so the revision has to stand in for the
            // change.
            update([](TherapistsState& s) { ++s.revision; });
        });
    }
    connect(search_.get(), &TextController::textChanged, this, [this](const QString& text) { updateFilterQuery(text); });
}

TherapistsViewModel::~TherapistsViewModel() = default;

void TherapistsViewModel::dispose()
{
    // searchController() hands out shared ownership, so the controller can outlive this object and
    // must stop calling it.
    search_->disconnect(this);
    ViewModelBase::dispose();
}

void TherapistsViewModel::updateFilterQuery(const QString& text)
{
    update([&](TherapistsState& s) { s.query = text; });
    filterTherapists();
}

void TherapistsViewModel::setShowInactive(bool value)
{
    update([&](TherapistsState& s) { s.showInactive = value; });
    filterTherapists();
}

void TherapistsViewModel::toggleFilterRow()
{
    update([](TherapistsState& s) { s.showFilterRow = !s.showFilterRow; });
}

bool TherapistsViewModel::hasNoAvailability(const TherapistWithDetails& therapist) const
{
    return therapistHasNoAvailabilityForMode(therapist, state().schedulingMode);
}

int TherapistsViewModel::openAbsenceRequestCount(const TherapistWithDetails& therapist) const
{
    if (!hasPermissionService_ || !permissions_.can(OfficePermission::manageAbsences))
        return 0;
    return int(std::count_if(therapist.absences.begin(), therapist.absences.end(), [](const TherapistAbsence& absence) {
        return !absence.deleted && absence.status == u"requested"_s;
    }));
}

std::vector<TherapistWithDetails> TherapistsViewModel::activeFirst(std::vector<TherapistWithDetails> therapists)
{
    // True only for active before inactive, so equal flags count as ties and the stable sort keeps
    // their order: inactive A, active B, inactive C, active D becomes B, D, A, C.
    std::stable_sort(therapists.begin(), therapists.end(), [](const TherapistWithDetails& a, const TherapistWithDetails& b) {
        return a.therapist.active && !b.therapist.active;
    });
    return therapists;
}

void TherapistsViewModel::filterTherapists()
{
    const TherapistsState& s = state();
    std::vector<TherapistWithDetails> base;
    for (const TherapistWithDetails& entry : s.allTherapists) {
        // Entries are copied here, which lets the search below move them out of base without
        // touching allTherapists.
        if (s.showInactive || entry.therapist.active)
            base.push_back(entry);
    }
    std::vector<TherapistWithDetails> result;
    if (s.query.trimmed().isEmpty()) {
        result = activeFirst(std::move(base));
    } else {
        // Lower-cased as typed, not trimmed: a blank after a word narrows the match.
        const QString q = s.query.toLower();
        for (TherapistWithDetails& entry : base) {
            QStringList treatmentNames;
            for (const Treatment& treatment : entry.treatments)
                treatmentNames << treatment.name.toLower();
            // The names are joined by a blank, so a query can span two neighbours: "Massage" and
            // "Fango" give "massage fango", which "ge fa" matches.
            if (entry.therapist.formattedName().toLower().contains(q) || treatmentNames.join(u' ').contains(q))
                result.push_back(std::move(entry));
        }
        result = activeFirst(std::move(result));
    }
    update([&](TherapistsState& s2) {
        s2.filteredTherapists = std::move(result);
        ++s2.revision;
    });
}
