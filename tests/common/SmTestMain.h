#pragma once
// Shared by every test program: a QApplication on the offscreen platform, the message service
// in test mode, the "C" numeric locale, a private home for settings and data folders, and a
// watch on modal windows that nothing answers.
#include <string>

// Folder that stands for the user's home in this test run (settings and data live below it).
std::string SmTestHome();

// Clears the message service's queues and the list of shown boxes.
void SmResetMessages();

// How long a modal dialog, box or menu may stand with the event loop free and nothing answering
// it before the watch fails the running test, naming the window and its texts, and closes it.
// Time spent inside a test's own code while the window stands (the event loop busy) is not
// counted.
constexpr int kSmUnansweredWindowMs = 5000;
