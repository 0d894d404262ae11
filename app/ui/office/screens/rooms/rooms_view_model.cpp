/*
 * Keeps a sorted copy of the room stream as state and runs add, rename and delete against the
 * injected functions. These operations don't edit the state; the stream's next list brings the
 * result, and a toast reports success or failure. An exception from a function counts as a
 * failure. After an await they check the life token before touching members, since the view model
 * may be gone.
 */
#include "app/ui/office/screens/rooms/rooms_view_model.h"

#include <algorithm>

#include "platform/async/life_guard.h"

using namespace Qt::StringLiterals;

// Compares by JSON and in order: the same rooms sorted differently are a different state. The
// four-iterator form also makes lists of unequal length differ.
bool RoomsState::operator==(const RoomsState& other) const
{
    return std::equal(rooms.begin(), rooms.end(), other.rooms.begin(), other.rooms.end(),
                      [](const Room& a, const Room& b) { return a.toJson() == b.toJson(); });
}

RoomsViewModel::RoomsViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<RoomsState>(RoomsState{}, dependencies.toasts, parent), dependencies_(std::move(dependencies))
{
    listenTo(
        dependencies_.rooms,
        [this](const std::vector<Room>& rooms) {
            std::vector<Room> sorted = rooms;
            // Names are compared in lower case, so "bad" comes before "Raum 1"; names equal that
            // way keep the stream's order.
            std::stable_sort(sorted.begin(), sorted.end(), [](const Room& a, const Room& b) {
                return a.name.toLower().compare(b.name.toLower()) < 0;
            });
            update([&](RoomsState& s) { s.rooms = std::move(sorted); });
        },
        [this](std::exception_ptr) { error(u"Laden der Räume fehlgeschlagen."_s); });
}

RoomsViewModel::~RoomsViewModel() = default;

void RoomsViewModel::info(const QString& message)
{
    if (dependencies_.toasts)
        dependencies_.toasts->logInfo(dialogParent(), message);
}

void RoomsViewModel::error(const QString& message)
{
    if (dependencies_.toasts)
        dependencies_.toasts->logError(dialogParent(), message);
}

QCoro::Task<void> RoomsViewModel::addRoom(QString name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || isAdding_)
        co_return;
    const QString lower = n.toLower();
    // Example: " raum 1 " is trimmed to "raum 1" and refused when "Raum 1" exists.
    for (const Room& room : state().rooms) {
        if (room.name.trimmed().toLower() == lower) {
            error(u"Ein Raum mit diesem Namen existiert bereits."_s);
            co_return;
        }
    }
    const LifeGuard::Token alive = lifeToken();
    // Set before the first await, so a second call during a running add returns at once.
    isAdding_ = true;
    std::optional<Room> added;
    try {
        const qint64 officeId = co_await dependencies_.getOfficeId();
        if (!alive)
            co_return;
        Room room;
        room.name = n;
        room.officeId = officeId;
        added = co_await dependencies_.add(room);
    } catch (...) {
        added.reset();
    }
    if (!alive)
        co_return;
    isAdding_ = false;
    if (added)
        info(u"Raum wurde erstellt."_s);
    else
        error(u"Raum konnte nicht erstellt werden."_s);
}

QCoro::Task<void> RoomsViewModel::renameRoom(Room room, QString name)
{
    const QString n = name.trimmed();
    // Compares exactly, so a change of case alone, "bad" to "Bad", is still written.
    if (n.isEmpty() || n == room.name)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    bool ok = false;
    try {
        // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
        const Room renamed = room.copyWith({.name = n});
        ok = co_await dependencies_.update(renamed);
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return;
    if (ok)
        info(u"Raum wurde aktualisiert."_s);
    else
        error(u"Raum konnte nicht umbenannt werden."_s);
}

QCoro::Task<void> RoomsViewModel::deleteRoom(Room room)
{
    // Without an id there is nothing to address the removal to, so it ends without a toast.
    if (!room.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    bool ok = false;
    try {
        ok = co_await dependencies_.remove(*room.id);
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return;
    if (ok)
        info(u"Raum wurde gelöscht."_s);
    else
        error(u"Raum konnte nicht gelöscht werden."_s);
}
