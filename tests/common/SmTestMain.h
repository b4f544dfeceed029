#pragma once
// Shared by every test program: a QApplication on the offscreen platform, the message service
// in test mode, the "C" numeric locale, a private home for settings and data folders, and a
// watch on modal windows that nothing answers.
#include <functional>
#include <string>
#include <vector>

// Folder that stands for the user's home in this test run (settings and data live below it).
std::string SmTestHome();

// Clears the message service's queues and the list of shown boxes.
void SmResetMessages();

// The texts of the boxes shown since the last reset, in order.
std::vector<std::string> SmShownTexts();

// Ends the command the test's code stands for: the event loop runs until it waits for the clerk,
// as it does between two commands of the program.
void SmEndCommand();
// The program waits for the clerk, its event loop blocking between events as the main loop does
// (QTest::qWaitFor only polls), until `done` holds or `ms` have passed: whether it holds. It
// returns as the program waits for the clerk, the action that made it hold ended.
bool SmWaitForTheClerkUntil(const std::function<bool()>& done, int ms);

// The watch on modal dialogs, boxes and menus that nothing answers looks kSmUnansweredWindowTickMs
// after its last look, as soon as the event loop is free. When the same window has stood through
// kSmUnansweredWindowMs / kSmUnansweredWindowTickMs looks after the one that found it, the watch
// fails the running test, naming the window and its texts, and closes it. Each look counts one
// interval however long the loop was held before it: time a test's own code holds the loop while
// the window stands counts as a single interval.
constexpr int kSmUnansweredWindowTickMs = 200;
constexpr int kSmUnansweredWindowMs = 5000;
