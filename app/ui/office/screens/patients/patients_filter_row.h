#pragma once

#include <functional>
#include <vector>

#include <QSet>
#include <QWidget>

#include "app/data/entities/therapist.h"
#include "platform/time/scheduler.h"

class FilterChipsBar;

// The filter chips of both patient tables: "Heute Geburtstag", "Nächster Termin" and, with more than one
// therapist row, one chip per therapist that has an id. Closing the row keeps the chosen filters.
class PatientsFilterRow final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(bool)> onBirthday;
        std::function<void(bool)> onHasNextAppointment;
        std::function<void(qint64 therapistId, bool selected)> onTherapist;
        // No close button without it.
        std::function<void()> onClose;
    };
    struct Values {
        bool shown = false;
        std::vector<Therapist> therapists;
        bool birthday = false;
        bool hasNextAppointment = false;
        QSet<qint64> selectedTherapistIds;
    };

    explicit PatientsFilterRow(Callbacks callbacks, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    // Rebuilds the chips only when what they show changed.
    void setValues(const Values& values);
    FilterChipsBar* bar() const { return bar_; }
    // The chip labels, in order.
    QStringList chipLabels() const;

    // "first last", trimmed.
    static QString therapistChipLabel(const Therapist& therapist);

private:
    void rebuild(const Values& values);

    Callbacks callbacks_;
    Scheduler& scheduler_;
    FilterChipsBar* bar_ = nullptr;
    QStringList labels_;
    QList<bool> selection_;
};
