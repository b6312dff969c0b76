#pragma once
// A value bound to widgets: a widget shows it and writes every user edit into it at
// once, a value set by the program shows at once in its widgets, and the observers
// attached to it run after every write, also one that leaves the value as it was.
#include <functional>
#include <utility>
#include <vector>

namespace orvinta {

template <class T>
class Observable {
public:
    Observable() = default;
    explicit Observable(T value) : value_(std::move(value)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        // A copy, so an observer may attach another without upsetting this loop.
        const auto observers = observers_;
        for (const auto& observer : observers) {
            observer();
        }
    }

    // Runs `observer` after every later write, after the observers attached before it.
    void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

private:
    T value_{};
    std::vector<std::function<void()>> observers_;
};

}  // namespace orvinta
