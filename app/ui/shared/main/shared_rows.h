#pragma once

#include <memory>
#include <vector>

// A list in a view model's state: a state is copied on every write, a list only when a new one is made, so
// the copies share it. Reads like a const std::vector.
template<class T>
class SharedRows {
public:
    SharedRows() : rows_(none()) {}
    SharedRows(std::vector<T> rows) : rows_(std::make_shared<const std::vector<T>>(std::move(rows))) {}

    const std::vector<T>& rows() const { return *rows_; }
    operator const std::vector<T>&() const { return *rows_; }
    std::size_t size() const { return rows_->size(); }
    bool empty() const { return rows_->empty(); }
    auto begin() const { return rows_->begin(); }
    auto end() const { return rows_->end(); }
    const T& operator[](std::size_t index) const { return (*rows_)[index]; }
    const T& front() const { return rows_->front(); }
    const T& back() const { return rows_->back(); }

private:
    static std::shared_ptr<const std::vector<T>> none()
    {
        static const auto shared = std::make_shared<const std::vector<T>>();
        return shared;
    }

    std::shared_ptr<const std::vector<T>> rows_;
};
