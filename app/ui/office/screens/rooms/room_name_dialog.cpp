#include "app/ui/office/screens/rooms/room_name_dialog.h"

#include <memory>

#include <QLineEdit>

#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QString>> RoomNameDialog::show(QWidget* context, std::optional<Room> room)
{
    // Owned by this frame: the field writes into it until the dialog closes.
    auto text = std::make_shared<QString>(room ? room->name : QString());
    DialogAlert::Options options;
    options.title = room ? u"Raum umbenennen"_s : u"Raum erstellen"_s;
    options.inputController = text;
    options.inputLabel = u"Raumname"_s;
    options.primaryLabel = u"Speichern"_s;
    options.cancelLabel = u"Abbrechen"_s;
    // Named before the await: g++ 12 destroys a capturing lambda temporary of a co_await twice.
    auto build = [options](DialogClose<bool> close) {
        auto* dialog = new DialogAlert(options, close);
        if (QLineEdit* input = dialog->input()) {
            QObject::connect(input, &QLineEdit::returnPressed, dialog, [close] { close(true); });
            input->setFocus();
        }
        return dialog;
    };
    const std::optional<bool> answer = co_await showDialog<bool>(context, std::move(build));
    if (answer != true)
        co_return std::nullopt;
    co_return *text;
}
