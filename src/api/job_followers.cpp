/*
 * Runs every follower on its own thread, kept in a std::list entry with a done mark. Each start()
 * first reaps finished entries. waitAll() sleeps on cv_ until every entry is done. stopAll()
 * raises the stop flag and joins all threads.
 */
#include "api/job_followers.h"

#include <vector>

namespace cvn::api {

void JobFollowers::reapLocked() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done) {
      it->thread.join();  // it has returned already
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

void JobFollowers::start(std::function<void()> task) {
  std::lock_guard lock(mu_);
  if (stop_.raised()) return;
  // Reaping here keeps the list from growing with threads that have already finished.
  reapLocked();
  Task& t = tasks_.emplace_back();
  // The thread's entry in the list stays put (std::list), so it may mark itself done.
  t.thread = std::thread([this, &t, task = std::move(task)] {
    task();
    std::lock_guard lock(mu_);
    t.done = true;
    cv_.notify_all();
  });
}

void JobFollowers::stopAll() {
  std::list<Task> tasks;
  {
    std::lock_guard lock(mu_);
    stop_.raise();
    cv_.notify_all();
    // Swapping the list out lets the joins run without mu_, which each finishing thread must take
    // to mark itself done.
    tasks.swap(tasks_);
  }
  for (auto& t : tasks) t.thread.join();
}

void JobFollowers::waitAll() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] {
    for (const auto& t : tasks_)
      if (!t.done) return false;
    return true;
  });
  reapLocked();
}

int JobFollowers::running() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& t : tasks_) n += t.done ? 0 : 1;
  return n;
}

}  // namespace cvn::api
