#include "platform/SmThreads.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// How long the program's end waits for its threads to end.
constexpr std::chrono::seconds kEndWait{3};

struct Started {
  std::thread thread;
  bool done = false;
};

// The threads started and not joined yet.
struct Threads {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::shared_ptr<Started>> started;
  std::atomic<bool> ending = false;
};

// The copies a process forked from this one has of its threads: they do not run there, and
// joining one would wait for ever. Never destroyed.
void KeepNotJoined(std::vector<std::shared_ptr<Started>>&& copies) {
  static auto* const kept = new std::vector<std::shared_ptr<Started>>;
  kept->insert(kept->end(), std::make_move_iterator(copies.begin()),
               std::make_move_iterator(copies.end()));
  copies.clear();
}

// Never destroyed: a thread still at work as the process ends (one the program's end did not
// wait for, in a program that does not end through SmEndProgram) uses it to its very end.
Threads& All() {
  static Threads* const threads = [] {
    auto* const made = new Threads;
    // A process forked from this one (a test's station) has none of its threads, and no thread
    // holds the list there.
    pthread_atfork([] { All().mutex.lock(); }, [] { All().mutex.unlock(); },
                   [] {
                     Threads& all = All();
                     KeepNotJoined(std::move(all.started));
                     all.mutex.unlock();
                   });
    return made;
  }();
  return *threads;
}

// Takes the threads whose work has ended out of the list, to be joined.
std::vector<std::shared_ptr<Started>> TakeEnded(Threads& all) {
  std::vector<std::shared_ptr<Started>> ended;
  std::erase_if(all.started, [&](const std::shared_ptr<Started>& started) {
    if (!started->done) return false;
    ended.push_back(started);
    return true;
  });
  return ended;
}

void Join(const std::vector<std::shared_ptr<Started>>& ended) {
  for (const std::shared_ptr<Started>& started : ended)
    if (started->thread.joinable()) started->thread.join();
}

}  // namespace

void SmReadyThreads() {
  (void)All();
}

bool SmStartThread(const std::string& name, std::function<void()> work) {
  Threads& all = All();
  std::vector<std::shared_ptr<Started>> ended;
  {
    const std::lock_guard lock(all.mutex);
    ended = TakeEnded(all);
  }
  Join(ended);
  auto started = std::make_shared<Started>();
  const std::lock_guard lock(all.mutex);
  try {
    // Started under the lock: the thread is in the list before it can say it has ended.
    started->thread =
        std::thread([&all, started, name = name.substr(0, 15), work = std::move(work)]() mutable {
          pthread_setname_np(pthread_self(), name.c_str());
          work();
          // What the work holds goes before the thread says it has ended.
          work = nullptr;
          const std::lock_guard lock(all.mutex);
          started->done = true;
          all.ended.notify_all();
        });
  } catch (const std::system_error&) {
    return false;
  }
  all.started.push_back(started);
  return true;
}

bool SmProgramEnding() {
  return All().ending;
}

int SmEndProgram(int code) {
  Threads& all = All();
  all.ending = true;
  std::vector<std::shared_ptr<Started>> ended;
  bool allEnded = false;
  {
    std::unique_lock lock(all.mutex);
    allEnded = all.ended.wait_for(lock, kEndWait, [&all] {
      return std::all_of(all.started.begin(), all.started.end(),
                         [](const std::shared_ptr<Started>& started) { return started->done; });
    });
    ended = TakeEnded(all);
  }
  Join(ended);
  if (allEnded) return code;
  std::fflush(nullptr);
  _exit(code);
}
