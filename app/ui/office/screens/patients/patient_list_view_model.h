#pragma once

// What the patients tab and the patient selection share: the search text, the filter chips and the tapped
// sort column over one patient list. Each view model says how it filters and sorts; a change of any filter
// re-filters and publishes the new filter values with the new list in one state.

#include <memory>
#include <optional>
#include <vector>

#include <QSet>
#include <QString>

#include "app/data/entities/patient_with_details.h"
#include "app/ui/office/screens/patients/shared_patient_list.h"
#include "app/ui/shared/main/state_view_model.h"

// The filter values of a patient list state.
struct PatientFilters {
    QString text;
    bool birthday = false;
    bool hasNextAppointment = false;
    QSet<qint64> therapistIds;

    template<class S>
    static PatientFilters of(const S& state)
    {
        return {state.filterText, state.filteredBirthday, state.filteredHasNextAppointment,
                state.selectedTherapistIds};
    }
    template<class S>
    void writeTo(S& state) const
    {
        state.filterText = text;
        state.filteredBirthday = birthday;
        state.filteredHasNextAppointment = hasNextAppointment;
        state.selectedTherapistIds = therapistIds;
    }
};

// S has the filter fields above, `showFilter` and `filteredPatients`.
template<class S>
class PatientListViewModel : public StateViewModel<S> {
public:
    using StateViewModel<S>::StateViewModel;

    std::optional<QString> sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return ascending_; }

    void filterPatients(const QString& text)
    {
        PatientFilters filters = currentFilters();
        filters.text = text;
        refilter(filters);
    }

    // Re-sorts the shown list (no re-filtering).
    void sortPatients(const QString& column, bool ascending)
    {
        sortColumn_ = column;
        ascending_ = ascending;
        std::vector<PatientWithDetails> shown = sorted(this->state().filteredPatients.rows());
        this->update([&](S& s) { s.filteredPatients = std::move(shown); });
    }

    void toggleTherapistFilter(qint64 therapistId, bool selected)
    {
        PatientFilters filters = currentFilters();
        if (selected)
            filters.therapistIds.insert(therapistId);
        else
            filters.therapistIds.remove(therapistId);
        refilter(filters);
    }

    void hasNextAppointmentFilterChange(bool value)
    {
        PatientFilters filters = currentFilters();
        filters.hasNextAppointment = value;
        refilter(filters);
    }

    void birthdayFilterChange(bool value)
    {
        PatientFilters filters = currentFilters();
        filters.birthday = value;
        refilter(filters);
    }

    // Opens or closes the filter row; the chosen filters stay in force.
    void toggleFilter()
    {
        this->update([](S& s) { s.showFilter = !s.showFilter; });
    }

protected:
    PatientFilters currentFilters() const { return PatientFilters::of(this->state()); }

    // The patients of the current list that pass `filters`, in the list's order.
    virtual std::vector<PatientWithDetails> filtered(const PatientFilters& filters) const = 0;
    virtual std::vector<PatientWithDetails> sorted(std::vector<PatientWithDetails> patients) const = 0;

    // Filters and sorts with `filters`, and publishes them with the result in one state.
    void refilter(const PatientFilters& filters)
    {
        std::vector<PatientWithDetails> shown = sorted(filtered(filters));
        this->update([&](S& s) {
            filters.writeTo(s);
            s.filteredPatients = std::move(shown);
        });
    }

    std::optional<QString> sortColumn_;
    bool ascending_ = false;
};
