#pragma once
// The threads the program starts besides its own (a connection's, a look-up's, the standard
// error's passing one), and the program's end, which none of them outlives: what they use
// (the driver, the windows' library, the program's own lists) is destroyed as the program ends.
#include <functional>
#include <string>

// Runs `work` on a new thread named `name` (seen by ps and a debugger; 15 characters at most).
// False when no thread can be made.
bool SmStartThread(const std::string& name, std::function<void()> work);

// Readies the list of the threads now, with its part in a fork of the process. Whatever holds a
// lock of its own around a call of SmStartThread readies the list before it readies its own part
// in a fork: a fork takes the locks in the reverse of the order their parts were readied in, so
// that it takes that lock first and the list's last, as the call does, and neither waits for ever.
void SmReadyThreads();

// Whether the program is ending: work on such a thread stops at its next step.
bool SmProgramEnding();

// The program's end, once its windows, documents and connections are gone, before the windows'
// library and what the program keeps for the whole run are destroyed: every thread it started is
// let end for a moment, and ended. A thread that does not end by then (a call left to a connection
// whose server does not answer goes on until the network gives up) is left where nothing it uses
// is destroyed under it: the process ends at once with `code`, its output written out first.
// Returns `code` when every thread has ended.
int SmEndProgram(int code);
