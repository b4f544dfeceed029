#pragma once
// How the window system stacks the program's windows, where a window manager tells it.
#include <string>

class QWidget;

// Whether `window` stands above every other window of the program that the window manager
// manages (its stacking list, bottom to top); true where no window manager tells (offscreen).
bool SmStandsOnTop(const QWidget* window);

// The program's windows that the window manager stacks, bottom to top, each by its object name
// ("-" for none), for a test's words.
std::string SmStackedWindows();
