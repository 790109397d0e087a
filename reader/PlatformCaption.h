#pragma once
// The window system's copy of a window's caption.

class QWidget;

// For an empty title, Qt's X11 window takes the program's name instead
// (_NET_WM_NAME); this empties the window's name properties once Qt has set
// them, so that an empty caption shows empty. Does nothing before the window
// exists or on other platforms.
void clearPlatformCaption(QWidget* window);
