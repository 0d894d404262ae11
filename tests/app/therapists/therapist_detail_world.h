#pragma once

// The therapist page's view model on the embedded backend: practice A with the calendar's data services,
// the real reassignment service and the conflict flow's kit dialogs over a shown window (answered by
// clicking), rights and the device's access from subjects the test sets, and a PIN prompt answered from a
// queue.

#include <deque>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QApplication>

#include "app/data/services/access/office_permissions.h"
#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/ui/office/screens/shared/kit_appointment_conflict_dialogs.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_view_model.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/calendar/calendar_view_model_world.h"
#include "tests/support/edit_conflict_chooser.h"

namespace therapist_test {

using therapist_detail::TherapistDetailViewModel;
using therapist_detail::TherapistField;

inline QCoro::Task<qint64> answerId(qint64 id)
{
    co_return id;
}

struct TherapistDetailWorld : calendar_test::CalendarViewModelWorld {
    BehaviorSubject<OfficePermissions> permissions{OfficePermissions::admin()};
    // Answers of the PIN prompt, in order; an empty queue cancels.
    std::deque<std::optional<QString>> pinAnswers;
    QStringList pinPrompts;
    std::vector<std::pair<qint64, QString>> storedPins;
    bool pinWriteSucceeds = true;
    // The conflict flow's dialogs; the kit's when none.
    std::shared_ptr<AppointmentConflictDialogs> conflictDialogsInUse;

    TherapistDetailWorld()
    {
        screen->resize(1000, 760);
        const qint64 office = officeA;
        links.setOfficeIdSource([office] { return answerId(office); });
        setOffice();
    }

    // The device in the hands of a receptionist (a local user the practice lists as such).
    void useReceptionistAccess()
    {
        AppLockState state;
        state.activeAccessType = ActiveAccessType::localUser;
        state.activeUserProfileId = 999;
        access.add(state);
        settle();
    }

    void setRights(QList<OfficePermission> granted, UserRole role = UserRole::receptionist)
    {
        permissions.add(OfficePermissions(role, granted));
        settle();
    }

    // The latest value of a live stream once the lists settled.
    template<class T>
    T latest(const Stream<T>& stream)
    {
        std::vector<T> values;
        const Subscription listening = collect(stream, values);
        settle();
        if (values.empty())
            throw std::runtime_error("the stream gave no value");
        return values.back();
    }

    // A stored therapist of practice A (Anna Berg, physiotherapist, active) with `fields` over it, loaded.
    qint64 seedTherapist(Row fields)
    {
        Row row{{"first_name", "Anna"}, {"last_name", "Berg"}, {"office_id", officeA}, {"active", true},
                {"roles", "physiotherapist"}};
        for (auto& [key, value] : fields.items())
            row[key] = value;
        const qint64 id = idOf(seed(QStringLiteral("therapist"), row));
        load();
        return id;
    }

    std::optional<TherapistWithDetails> stored(qint64 id) { return latest(therapists->observeTherapistWithDetailsById(id)); }

    Row remoteTherapist(qint64 id)
    {
        return run(service.from(QStringLiteral("therapist")).select().eq(QStringLiteral("id"), id).single());
    }

    int therapistRows()
    {
        return int(run(service.from(QStringLiteral("therapist")).select().list()).size());
    }

    // The choice when another device changed the same fields.
    std::shared_ptr<lumrik::test::EditConflictChooser> editConflicts = std::make_shared<lumrik::test::EditConflictChooser>();

    // The page of therapist `id` (none: a new one), opened with every stored therapist as the list.
    std::unique_ptr<TherapistDetailViewModel> open(std::optional<qint64> id = std::nullopt,
                                                   std::vector<TherapistWithDetails> existing = {})
    {
        if (existing.empty())
            existing = latest(therapists->observeTherapistsWithDetails());
        const qint64 office = officeA;
        auto viewModel = std::make_unique<TherapistDetailViewModel>(TherapistDetailViewModel::Dependencies{
            .therapist = id ? stored(*id) : std::nullopt,
            .existingTherapists = std::move(existing),
            .office = this->office,
            .officeId = [office] { return answerId(office); },
            .treatments = entities.observe<Treatment>(),
            .serviceBlocks = entities.observe<HeilpraktikerServiceBlock>(),
            .permissions = permissions.value(),
            .permissionChanges = permissions,
            .lockState = access,
            .therapists = therapists,
            .entities = sync_test::unowned(entities),
            .children = sync_test::unowned(children),
            .links = sync_test::unowned(links),
            .holidays = std::make_shared<HolidayServiceImpl>(),
            .conflicts = kitConflictFlow(),
            .promptForNewPin = [this](QWidget*, QString title, QString) { return answerPin(title); },
            .setTherapistPin = [this](qint64 therapistId, QString pin) { return storePin(therapistId, pin); },
            .backend = client,
            .toasts = toasts,
            .clock = &now,
            .scheduler = &scheduler,
            .resolveEditConflict = lumrik::test::EditConflictChooser::asking(editConflicts),
        });
        viewModel->setDialogParent(screen.get());
        settle();
        return viewModel;
    }

    AppointmentConflictFlow kitConflictFlow()
    {
        AppointmentConflictFlow flow = conflictFlow();
        flow.dialogs = conflictDialogsInUse ? conflictDialogsInUse : std::make_shared<KitAppointmentConflictDialogs>();
        return flow;
    }

    QCoro::Task<std::optional<QString>> answerPin(QString title)
    {
        pinPrompts << title;
        std::optional<QString> pin;
        if (!pinAnswers.empty()) {
            pin = pinAnswers.front();
            pinAnswers.pop_front();
        }
        co_return pin;
    }

    QCoro::Task<bool> storePin(qint64 therapistId, QString pin)
    {
        storedPins.emplace_back(therapistId, pin);
        co_return pinWriteSucceeds;
    }

    // The card of the dialog open over the page; null without one.
    QWidget* openDialog()
    {
        settle();
        const QList<DialogHost*> hosts = DialogHost::openHosts(screen.get());
        return hosts.isEmpty() ? nullptr : hosts.last()->card();
    }

    // Clicks the button labelled `label` once a dialog shows it; false when none does.
    bool click(const QString& label)
    {
        QAbstractButton* button = waitForButton(label);
        if (!button)
            return false;
        button->click();
        settle();
        return true;
    }

    // The button once a dialog shows it; null when none does.
    QAbstractButton* waitForButton(const QString& label)
    {
        for (int round = 0; round < 20; ++round) {
            if (QAbstractButton* button = dialogButton(label))
                return button;
        }
        return nullptr;
    }

    QAbstractButton* dialogButton(const QString& label)
    {
        QWidget* card = openDialog();
        if (!card)
            return nullptr;
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
            if (button->text() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }

    // The texts of the open dialog's labels, joined.
    QString dialogText()
    {
        QWidget* card = openDialog();
        if (!card)
            return {};
        QStringList texts;
        for (BaseText* text : card->findChildren<BaseText*>())
            texts << text->text();
        return texts.join(u' ');
    }

    void clearToasts() { toasts->shown.clear(); }
    QStringList shownToasts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

} // namespace therapist_test
