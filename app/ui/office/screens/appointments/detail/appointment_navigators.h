#pragma once

// The two ways to step from one opened appointment to its neighbour: along the prescription (two outlined
// buttons around "2. von 5 Terminen") and along the therapist's day (two round arrows around "Heute: Anna ·
// 2 von 5", also by the arrow keys). A button without a neighbour tells why instead of acting.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/shared/views/icons/symbol.h"

class BaseText;
class ButtonOutlined;

// Steps to `entry`; forward is true for the next one.
using AppointmentNavigate = std::function<void(const AppointmentWithDetails& entry, bool forward)>;

class PrescriptionAppointmentNavigator final : public QWidget {
    Q_OBJECT
public:
    PrescriptionAppointmentNavigator(const QString& label, std::optional<AppointmentWithDetails> previous,
                                     std::optional<AppointmentWithDetails> next, AppointmentNavigate navigate,
                                     QWidget* parent = nullptr);

    ButtonOutlined* previousButton() const { return previousButton_; }
    ButtonOutlined* nextButton() const { return nextButton_; }

private:
    ButtonOutlined* previousButton_;
    ButtonOutlined* nextButton_;
};

// A round arrow (32 × 32, icon 18); without an action its icon is drawn at 40 %.
class NavigatorArrowButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 32;
    static constexpr qreal kDisabledOpacity = 0.4;

    NavigatorArrowButton(Symbol icon, std::function<void()> onPressed, QWidget* parent = nullptr);

    bool hasAction() const { return static_cast<bool>(onPressed_); }
    qreal iconOpacity() const { return hasAction() ? 1.0 : kDisabledOpacity; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol icon_;
    std::function<void()> onPressed_;
};

class TherapistDayAppointmentNavigator final : public QWidget {
    Q_OBJECT
public:
    TherapistDayAppointmentNavigator(const QString& label, std::optional<AppointmentWithDetails> previous,
                                     std::optional<AppointmentWithDetails> next, AppointmentNavigate navigate,
                                     QWidget* parent = nullptr);

    NavigatorArrowButton* previousButton() const { return previousButton_; }
    NavigatorArrowButton* nextButton() const { return nextButton_; }
    QString label() const;

private:
    NavigatorArrowButton* previousButton_;
    NavigatorArrowButton* nextButton_;
    BaseText* label_;
};

// The arrow keys of the window while `page` is shown: left to the previous appointment, right to the
// next. Only presses count (a held key's repeats do not), and nothing happens while the user types in a
// text field. Both arrows count as handled even without a target, so they never scroll the page behind.
class TherapistDayKeyNavigation final : public QObject {
    Q_OBJECT
public:
    TherapistDayKeyNavigation(QWidget* page, std::optional<AppointmentWithDetails> previous,
                              std::optional<AppointmentWithDetails> next, AppointmentNavigate navigate);

    void setEntries(std::optional<AppointmentWithDetails> previous, std::optional<AppointmentWithDetails> next);
    // What a key press does; true when it counts as handled.
    bool handleKey(int key, bool autoRepeat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> page_;
    std::optional<AppointmentWithDetails> previous_;
    std::optional<AppointmentWithDetails> next_;
    AppointmentNavigate navigate_;
    const QEvent* seenKey_ = nullptr;
};

namespace appointment_navigation {
// "Vorheriger: 09:00 Uhr\nPfeiltaste links" / "Erster Termin heute" and the same for the next arrow.
QString previousDayTooltip(const std::optional<AppointmentWithDetails>& previous);
QString nextDayTooltip(const std::optional<AppointmentWithDetails>& next);
} // namespace appointment_navigation
