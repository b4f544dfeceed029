#pragma once
// A wait of the program's own thread for work on another that it cannot go on without.
#include <chrono>
#include <functional>

// Waits for work on another thread (a statement at the server): `ended(ms)` waits up to `ms` for
// it and says whether it has ended. For a short while the program only waits; then, on the user
// interface's thread, the busy note is up (SmPutUpBusyNote), the windows are painted, and the keys
// and clicks the clerk gives meanwhile are dropped, not run once the work has ended as if just
// given. False when `deadline` came first.
bool SmWaitForWork(const std::function<bool(std::chrono::milliseconds)>& ended,
                   std::chrono::steady_clock::time_point deadline);
