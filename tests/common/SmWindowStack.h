#pragma once
// How the window system stacks the program's windows, where a window manager tells it.
class QWidget;

// Whether `window` stands above every other window of the program that the window manager
// manages (its stacking list, bottom to top); true where no window manager tells (offscreen).
bool SmStandsOnTop(const QWidget* window);
