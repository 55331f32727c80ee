/*
 * Runs submitted jobs on a fixed set of threads that share one first-in, first-out queue; jobs run
 * outside the lock, so they overlap.
 */
#include "app/pool.h"

#include "core/log.h"

namespace app {

ThreadPool::ThreadPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_ready.notify_all();
  for (auto& t : m_threads) t.join();
}

void ThreadPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_ready.notify_one();
}

void ThreadPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      // An empty queue here means the pool is stopping; while jobs remain, they are still taken
      // and run.
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();  // jobs answer their own errors; dispatch never throws
  }
}

}  // namespace app
