#pragma once
// The thread of one server connection on which its calls that wait for the server are made, so
// that the program's own thread waits for them no longer than it may, keeping the windows painted
// (SmWaitForWork). A call that has not returned in time is left to the thread: the connection is
// given up, and once the call returns the thread lets the connection's handles go itself and ends.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CSmConnectionThread {
 public:
  // The thread; `letGo` frees the connection's handles should a call be left to it. Null when no
  // thread can be made.
  static std::unique_ptr<CSmConnectionThread> Start(std::function<void()> letGo);
  // The thread ends (a call left to it ends it once it returns).
  ~CSmConnectionThread();
  CSmConnectionThread(const CSmConnectionThread&) = delete;
  CSmConnectionThread& operator=(const CSmConnectionThread&) = delete;

  // Makes `call` on the thread: what it returned, or nothing when `deadline` came first or the
  // connection was let go meanwhile (the connection is given up then: the thread frees its
  // handles once the call returns).
  std::optional<int> Run(std::function<int()> call, std::chrono::steady_clock::time_point deadline);
  // The connection is no longer the program's, now: the thread frees its handles once the call it
  // makes has returned (at once when it makes none), and Run, waiting for that call, returns.
  void LetGo();
  // Whether a call was left to the thread: the connection's handles are no longer the program's.
  bool GivenUp() const;

 private:
  struct Shared;
  explicit CSmConnectionThread(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> m_shared;
};
