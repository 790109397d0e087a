#pragma once
// What the fuzz targets share: a failure that ends the run with a message
// (libFuzzer keeps the input), and one scratch folder per process under
// $TMPDIR (or /tmp), made at first use and removed at exit.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzing {

[[noreturn]] inline void fail(const char* target, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

inline std::string& scratchPath()
{
    static std::string path;
    return path;
}

inline void removeScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(scratchPath(), ec);
}

// The folder, named after target ("/tmp/booktext_fuzz.Ab12Cd").
inline const std::string& scratchFolder(const char* target)
{
    std::string& scratch = scratchPath();
    if (scratch.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + target + ".XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail(target, "cannot make a scratch folder from " + pattern);
        scratch = pattern;
        std::atexit(removeScratch);
    }
    return scratch;
}

} // namespace fuzzing
