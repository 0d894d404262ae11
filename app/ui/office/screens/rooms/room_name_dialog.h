#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/room.h"

class QWidget;

// "Raum erstellen" (no room) or "Raum umbenennen": one field "Raumname", pre-filled with the room's name.
// "Speichern" and Enter in the field both answer the entered text; the dialog is closed by then.
class RoomNameDialog {
public:
    static QCoro::Task<std::optional<QString>> show(QWidget* context, std::optional<Room> room);
};
