#pragma once
// Process-wide state: at most one slot per type, each a mutex around its value, alive
// until the process ends. Any thread may use a slot; the lock is held only inside `with`.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

#include "shell/fatal.h"

namespace orvane::shell {

template <class T>
class Slot {
 public:
  explicit Slot(T value) : value_(std::move(value)) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  /// Runs `f` with the value locked; answers what `f` answers. Callable from any thread.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  std::mutex mutex_;
  T value_;
};

class StateRegistry {
 public:
  /// Registers the slot of T. Before `seal` a second slot of one type is a fault; after
  /// it the existing slot is kept and `value` is discarded. Main thread.
  template <class T>
  void manage(T value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = slots_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) {
      if (!sealed_) fatal(std::string("state for type ") + typeid(T).name() + " is managed twice");
      return;
    }
    it->second = std::make_shared<Slot<T>>(std::move(value));
  }

  /// The slot of T; a type that was never managed is a fault. Any thread.
  template <class T>
  Slot<T>& get() {
    auto slot = find<T>();
    if (!slot) fatal(std::string("state for type ") + typeid(T).name() + " was never managed");
    return *slot;
  }

  /// The slot of T, or null. Any thread.
  template <class T>
  Slot<T>* find() {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(std::type_index(typeid(T)));
    return it == slots_.end() ? nullptr : static_cast<Slot<T>*>(it->second.get());
  }

  /// Marks the end of start-up registration (the shell has been built). Main thread.
  void seal();
  bool sealed() const;

 private:
  mutable std::mutex mutex_;
  bool sealed_ = false;
  std::map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace orvane::shell
