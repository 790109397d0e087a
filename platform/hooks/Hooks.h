#pragma once
// Hook<T>: a value the whole process shares, set by the program and read by
// the code that needs it: a function to call (a message box, a pause for
// waiting window events), an object that stands in for the default one, a
// switch. T is what is held (a std::function, a pointer, a bool); an unset
// hook holds T{} (an empty function, null, false).
//
// set() hands back the value it replaces. A Scope sets a value for as long
// as it lives and then puts back the one it found, so that whoever sets a
// hook for a while (a step of the program, a window, a test) leaves it as it
// was, whatever was there before. Scopes of one hook must end in the
// reverse order of their beginning, as blocks and members do; a program that
// sets a hook for the whole of its run may use set() alone.
//
// Any thread may set and read a hook at any time: the value is read and
// replaced under the hook's own lock. get() hands back a copy, and a function
// is called from that copy, outside the lock, so it may take its time, run on
// several threads at once, or set the hook itself while it runs.
//
// The program's process-wide hooks, each reached through the function that
// holds it (which is out of line, so that the reader's two parts share one):
//
//   cabfiles::systemErrorHook()          components/cabfiles/cabfiles.h
//       The text of a system error and its title ("Error") from the cabinet
//       component, shown as a message box; without one, a line on standard
//       error. Set for their whole run by the workbench (workbench/uMain.cpp,
//       a box) and pagora-build (a line on standard error). In the reader,
//       ReaderStart keeps the errors its steps meet, through a scope from
//       start() to finish() (its thread cannot show boxes); the window then
//       shows them as boxes, through a scope from the end of its start-up,
//       which waits for finish(), to its own end (reader/uMain.cpp).
//   TTreeScanner::processMessagesHook()  components/TreeScan/TreeScan.h
//       Lets waiting window events run once per folder of a folder search,
//       so that a search can be stopped from an event. Set by the workbench
//       for its whole run; unset, a search runs through.
//   promptsHook()                        platform/widgets/Prompts.h (Qt)
//       The Prompts that stand in for the Qt message boxes, file dialogs,
//       print dialog and beep; null, the Qt ones. Tests install scripted ones
//       for their own life (tests/common/ScriptedPrompts.h).
//   messagesToStderr()                   platform/widgets/Prompts.h (Qt)
//       Whether the Qt message boxes also write their text to standard
//       error. Turned on by the reader's window.
//
// Process-wide settings that are not hooks: the cabinet library's thread
// counts (setCompressionThreads, setDecompressionThreads in
// platform/cabinet/cabinet.h; the reader sets the second once as it starts),
// and the cabinet loader's test switches (setLibraryAvailable,
// setMissingEntryPoint, setEntryPointOverride in platform/cabinet/loader.h,
// all undone by resetLoader). The toolkit's message handler
// (qInstallMessageHandler, reader/window_main.cpp) and the handlers of the
// ending signals (reader/start_main.cpp) are the system's and the toolkit's
// own.
#include <mutex>
#include <utility>

template <typename T>
class Hook {
public:
    Hook() = default;
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    // Sets value; returns the value it replaces.
    T set(T value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(value_, value);
        return value;
    }

    // A copy of the value set.
    T get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

    // Sets a value while it lives; then puts back the value it replaced.
    class Scope {
    public:
        Scope(Hook& hook, T value) : hook_(hook), previous_(hook.set(std::move(value))) {}
        ~Scope() { hook_.set(std::move(previous_)); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Hook& hook_;
        T previous_;
    };

private:
    mutable std::mutex mutex_;
    T value_{};
};
