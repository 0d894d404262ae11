#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

// A list in a view model's state: a state is copied on every write, a list only when a new one is made, so
// the copies share it. Reads like a const std::vector.
template<class T>
class SharedRows {
public:
    SharedRows() : rows_(none()) {}
    SharedRows(std::vector<T> rows) : rows_(std::make_shared<std::vector<T>>(std::move(rows))) {}
    SharedRows(std::initializer_list<T> rows) : SharedRows(std::vector<T>(rows)) {}

    const std::vector<T>& rows() const { return *rows_; }
    operator const std::vector<T>&() const { return *rows_; }
    std::size_t size() const { return rows_->size(); }
    bool empty() const { return rows_->empty(); }
    auto begin() const { return rows_->begin(); }
    auto end() const { return rows_->end(); }
    const T& operator[](std::size_t index) const { return (*rows_)[index]; }
    const T& front() const { return rows_->front(); }
    const T& back() const { return rows_->back(); }
    // The same list, not merely equal rows.
    bool isSameListAs(const SharedRows& other) const { return rows_ == other.rows_; }

    // The rows, to be overwritten by the next list in the memory they hold, when nothing else holds the list
    // any more; else an empty vector. This one is left empty either way.
    std::vector<T> reclaim()
    {
        std::vector<T> taken;
        if (rows_.use_count() == 1)
            taken = std::move(*rows_);
        rows_ = none();
        return taken;
    }

private:
    static std::shared_ptr<std::vector<T>> none()
    {
        static const auto shared = std::make_shared<std::vector<T>>();
        return shared;
    }

    // Never changed once shared; only reclaim() takes it back, when nothing else holds it.
    std::shared_ptr<std::vector<T>> rows_;
};

// Rows picked from a shared list, in an order of their own: a new pick or order costs an index per row,
// never a copy of a row. Reads like a const std::vector.
template<class T>
class PickedRows {
public:
    using Index = std::uint32_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const PickedRows* rows, std::size_t at) : rows_(rows), at_(at) {}
        reference operator*() const { return (*rows_)[at_]; }
        pointer operator->() const { return &(*rows_)[at_]; }
        reference operator[](difference_type n) const { return (*rows_)[std::size_t(difference_type(at_) + n)]; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator before = *this; ++at_; return before; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { const_iterator before = *this; --at_; return before; }
        const_iterator& operator+=(difference_type n) { at_ = std::size_t(difference_type(at_) + n); return *this; }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return difference_type(a.at_) - difference_type(b.at_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const PickedRows* rows_ = nullptr;
        std::size_t at_ = 0;
    };

    PickedRows() : picks_(noPicks()) {}
    PickedRows(SharedRows<T> all, std::vector<Index> picks)
        : all_(std::move(all)), picks_(std::make_shared<const std::vector<Index>>(std::move(picks)))
    {
    }
    // Every row of the list, in its order.
    explicit PickedRows(SharedRows<T> all) : PickedRows(all, everyIndex(all.size())) {}

    std::size_t size() const { return picks_->size(); }
    bool empty() const { return picks_->empty(); }
    const T& operator[](std::size_t at) const { return all_[(*picks_)[at]]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    const SharedRows<T>& all() const { return all_; }
    // Where each row stands in all().
    const std::vector<Index>& picks() const { return *picks_; }
    // The same pick of the same list, not merely equal rows.
    bool isSameListAs(const PickedRows& other) const
    {
        return all_.isSameListAs(other.all_) && picks_ == other.picks_;
    }
    // These rows in the order `order` gives, a list of positions in this pick.
    PickedRows reordered(const std::vector<std::size_t>& order) const
    {
        std::vector<Index> picks;
        picks.reserve(order.size());
        for (std::size_t at : order)
            picks.push_back((*picks_)[at]);
        return PickedRows(all_, std::move(picks));
    }
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

private:
    static std::vector<Index> everyIndex(std::size_t count)
    {
        std::vector<Index> picks(count);
        for (std::size_t i = 0; i < count; ++i)
            picks[i] = Index(i);
        return picks;
    }
    static std::shared_ptr<const std::vector<Index>> noPicks()
    {
        static const auto shared = std::make_shared<const std::vector<Index>>();
        return shared;
    }

    SharedRows<T> all_;
    std::shared_ptr<const std::vector<Index>> picks_;
};
