// Makes calls on a connection's thread that take a while, with pauses between them, as a
// connection waits for a slow server, and prints the milliseconds of the processor the process
// used meanwhile: neither thread is to burn a core looking for the other's next step.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "core/SmConnectionThread.h"

namespace {

long long ProcessCpuMs() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return used.tv_sec * 1000LL + used.tv_nsec / 1000000;
}

}  // namespace

int main() {
  using namespace std::chrono_literals;
  const std::unique_ptr<CSmConnectionThread> thread = CSmConnectionThread::Start([] {});
  if (!thread) return 1;
  const long long before = ProcessCpuMs();
  for (int k = 0; k < 5; ++k) {
    const std::optional<int> result = thread->Run(
        [k] {
          std::this_thread::sleep_for(100ms);
          return k;
        },
        std::chrono::steady_clock::now() + 10s);
    if (result != std::optional<int>(k)) return 1;
    std::this_thread::sleep_for(200ms);
  }
  std::printf("%lld\n", ProcessCpuMs() - before);
  return 0;
}
