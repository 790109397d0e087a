#pragma once
// The start-up's unpacking, overlapped with the web engine's own start.
#include <functional>

class TWebBrowser_V1;

// Runs unpack on a thread of its own while the window's thread goes on
// serving events, and starts the web engine meanwhile: a hidden page of the
// browser's profile loads an empty document, so that the engine's processes
// are up by the time the book's first page is opened. Returns once unpack has
// ended (also when the application is asked to quit meanwhile); an exception
// it throws is thrown here. The hidden page goes when browser's first page
// has loaded. The window stays hidden throughout: nothing shows before the
// book is unpacked.
void unpackWhileEngineStarts(TWebBrowser_V1* browser, const std::function<void()>& unpack);
