#pragma once
// An exclusive lock around one value (a database connection), held for a command's whole
// work. A command that crashes while holding it poisons it: later users get PoisonedLock,
// after the text is logged, and the lock itself is released again.
#include <mutex>
#include <utility>

#include "core/errors.h"
#include "core/log.h"

namespace core {

template <class T>
class Locked {
 public:
  template <class... A>
  explicit Locked(A&&... args) : m_value(std::forward<A>(args)...) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  class [[nodiscard]] Guard {
   public:
    explicit Guard(Locked& owner) : m_owner(&owner), m_lock(owner.m_mutex) {}
    T& operator*() const { return m_owner->m_value; }
    T* operator->() const { return &m_owner->m_value; }
    void poison() { m_owner->m_poisoned = true; }

   private:
    Locked* m_owner;
    std::unique_lock<std::mutex> m_lock;
  };

  Guard lock() {
    Guard g(*this);
    if (m_poisoned) {
      applog::write(applog::kError, kPoisoned);
      throw PoisonedLock();  // g's destructor releases the mutex
    }
    return g;
  }

  // Runs fn(value) under the lock; an unexpected exception poisons the lock.
  template <class F>
  decltype(auto) with(F&& fn) {
    Guard g = lock();
    try {
      return std::forward<F>(fn)(*g);
    } catch (...) {
      if (!is_ordinary(std::current_exception())) g.poison();
      throw;
    }
  }

  bool is_poisoned() const { return m_poisoned; }

 private:
  std::mutex m_mutex;
  bool m_poisoned = false;  // guarded by m_mutex
  T m_value;
};

}  // namespace core
