/*
 * Turns an errno code into its strerror text, cut to 1024 characters, and hands it with the title
 * "Error" to the program's hook, or writes "Error: text" to standard error when no hook is set.
 * TCABFile::ShowSystemError forwards here.
 */
#include "components/cabfiles/SystemError.h"

#include "components/cabfiles/cabfiles.h"

#include <cstring>
#include <iostream>
#include <string>

namespace cabfiles {

namespace {

constexpr const char* kErrorTitle = "Error";
constexpr std::size_t kSystemTextLimit = 1024;

} // namespace

SystemErrorHook& systemErrorHook()
{
    // A function-local static exists from its first use, whatever order other objects are built
    // in.
    static SystemErrorHook hook;
    return hook;
}

void TCABFile::ShowSystemError(int code)
{
    detail::showSystemError(code);
}

namespace detail {

void showSystemError(int code)
{
    if (code == 0)
        return;
    std::string text = std::strerror(code);
    if (text.size() > kSystemTextLimit)
        text.resize(kSystemTextLimit);
    if (const SystemErrorFn hook = systemErrorHook().get())
        hook(text, kErrorTitle);
    else
        std::cerr << kErrorTitle << ": " << text << '\n';
}

} // namespace detail

} // namespace cabfiles
