#pragma once

#include <memory>
#include <vector>

#include "app/data/entities/patient_with_details.h"

// A patient list in a view model's state: a state is copied on every write (each keystroke), a list only
// when a new one is made, so the copies share it.
class SharedPatientList {
public:
    SharedPatientList() : rows_(none()) {}
    SharedPatientList(std::vector<PatientWithDetails> rows)
        : rows_(std::make_shared<const std::vector<PatientWithDetails>>(std::move(rows)))
    {
    }

    const std::vector<PatientWithDetails>& rows() const { return *rows_; }
    operator const std::vector<PatientWithDetails>&() const { return *rows_; }
    std::size_t size() const { return rows_->size(); }
    bool empty() const { return rows_->empty(); }
    auto begin() const { return rows_->begin(); }
    auto end() const { return rows_->end(); }
    const PatientWithDetails& operator[](std::size_t index) const { return (*rows_)[index]; }
    const PatientWithDetails& front() const { return rows_->front(); }

private:
    static std::shared_ptr<const std::vector<PatientWithDetails>> none()
    {
        static const auto shared = std::make_shared<const std::vector<PatientWithDetails>>();
        return shared;
    }

    std::shared_ptr<const std::vector<PatientWithDetails>> rows_;
};
