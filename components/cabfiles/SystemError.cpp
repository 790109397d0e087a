#include "components/cabfiles/SystemError.h"

#include "components/cabfiles/cabfiles.h"

#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace cabfiles {

namespace {

constexpr const char* kErrorTitle = "Error";
constexpr std::size_t kSystemTextLimit = 1024;

std::mutex hookMutex;
SystemErrorHook systemErrorHook;

} // namespace

void setSystemErrorHook(SystemErrorHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    systemErrorHook = std::move(hook);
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
    SystemErrorHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = systemErrorHook;
    }
    if (hook)
        hook(text, kErrorTitle);
    else
        std::cerr << kErrorTitle << ": " << text << '\n';
}

} // namespace detail

} // namespace cabfiles
