#pragma once

// The conflict flow's dialogs built from the kit.

#include <functional>

#include "app/ui/office/screens/shared/appointment_conflict_flow.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"

class ServiceLocator;

class KitAppointmentConflictDialogs final : public AppointmentConflictDialogs {
public:
    QCoro::Task<std::optional<AppointmentConflictAction>> showAppointmentConflictDialog(QWidget* context,
                                                                                       AppointmentTransferPlan plan,
                                                                                       Therapist source,
                                                                                       AppointmentConflictCause cause) override;
    QCoro::Task<std::optional<Therapist>> showTransferTargetDialog(QWidget* context, Therapist source, int count,
                                                                  QList<Therapist> candidates) override;
    QCoro::Task<bool> confirmUnfitTransfer(QWidget* context, QString text) override;
};

// The flow as the screens run it: the registered reassignment and therapist services with the kit's dialogs.
AppointmentConflictFlow kitAppointmentConflictFlow(ServiceLocator& locator, std::shared_ptr<ToastService> toasts);

// One candidate of "Termine übergeben an…": colour dot, name and a radio mark; a tap selects it.
class TransferTargetRow final : public ClickableSurface {
    Q_OBJECT
public:
    TransferTargetRow(Therapist therapist, std::function<void()> onSelect, QWidget* parent = nullptr);

    void setOnSelect(std::function<void()> onSelect) { setOnClick(std::move(onSelect)); }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const Therapist& therapist() const { return therapist_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Therapist therapist_;
    bool selected_ = false;
};
