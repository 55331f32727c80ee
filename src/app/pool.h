#pragma once
// The two worker pools commands run on: one for ordinary commands, one for blocking work
// (network, index builds, imports, font scan) so a long download never holds up a search.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();  // finishes queued work, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(std::function<void()> job);  // any thread

 private:
  void work();
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;  // guarded by m_mutex
  bool m_stopping = false;                   // guarded by m_mutex
  std::vector<std::thread> m_threads;
};

struct WorkerPools {
  ThreadPool commands{4};
  ThreadPool blocking{8};
};

}  // namespace app
