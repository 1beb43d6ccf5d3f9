#pragma once

#include <mutex>
#include <vector>

namespace tarvo {

// A list under a lock that its holder may take again (a painter list is locked by a drawing call and
// then again by a painter detaching among the main-thread calls that drawing call runs).
template <typename T>
class TThreadList {
public:
    // Holds the lock for as long as it lives and gives access to the items.
    class Locked {
    public:
        explicit Locked(TThreadList& list) : list_(list), guard_(list.mutex_) {}
        std::vector<T>& items() { return list_.items_; }
        std::vector<T>* operator->() { return &list_.items_; }

    private:
        TThreadList& list_;
        std::unique_lock<std::recursive_mutex> guard_;
    };

    Locked lock() { return Locked(*this); }

    // Explicit lock and unlock, for loops that must let go of their own level of the lock for a while.
    void lockList() { mutex_.lock(); }
    void unlockList() { mutex_.unlock(); }

    void add(const T& item) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        items_.push_back(item);
    }
    // Removes every occurrence; harmless when absent.
    void remove(const T& item) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        std::erase(items_, item);
    }
    std::size_t count() {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return items_.size();
    }

private:
    std::recursive_mutex mutex_;
    std::vector<T> items_;
};

}  // namespace tarvo
