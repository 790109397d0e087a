/*
 * Gives each test its own folder and a few file and shell helpers. Scratch makes a unique folder
 * under the process's original temporary folder and points TMPDIR and XDG_CONFIG_HOME into it
 * while it lives. When it is destroyed it puts those variables back and deletes the folder.
 * readFile, run and shellQuote let the other test helpers build and run command lines over files,
 * and randomBytes gives repeatable data.
 */
#include "tests/common/Scratch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// The temporary folder the test process started with, before any Scratch
// pointed TMPDIR elsewhere.
const std::string& baseTemp()
{
    // Captured once, on first use, so a later Scratch is made under the original folder and not
    // inside an earlier Scratch's tmp, which TMPDIR points at while that one lives.
    static const std::string base = fs::temp_directory_path().string();
    return base;
}

void restoreEnv(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

std::optional<std::string> getEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

} // namespace

Scratch::Scratch() : oldTmpdir_(getEnv("TMPDIR")), oldConfig_(getEnv("XDG_CONFIG_HOME"))
{
    const std::string& base = baseTemp();
    std::string pattern = base + "/pagora-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the created folder's name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    dir_ = pattern + "/";
    fs::create_directories(dir_ + "tmp");
    fs::create_directories(dir_ + "config");
    // Both variables are set only after the folders exist, and the constructor saved their old
    // values before changing them.
    setenv("TMPDIR", (dir_ + "tmp").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "config").c_str(), 1);
}

Scratch::~Scratch()
{
    restoreEnv("TMPDIR", oldTmpdir_);
    restoreEnv("XDG_CONFIG_HOME", oldConfig_);
    // The error_code overloads keep the destructor from throwing; a failure only leaves files
    // behind.
    std::error_code ec;
    // Read-only files and folders made by tests must not keep the folder alive.
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
}

std::string Scratch::write(const std::string& name, const std::string& bytes) const
{
    const std::string p = path(name);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p);
    return p;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command, std::string* output)
{
    // Stderr is redirected into the same pipe, so *output holds both streams as one text.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose waits for the command to finish, and it is called only after the whole output has
    // been read.
    int status = pclose(p);
    if (output)
        *output = out;
    // A command ended by a signal reports -1, the same as a popen that failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& word)
{
    // Single quotes stop all shell expansion. An embedded quote closes the quoting, adds an
    // escaped quote and reopens, so it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : word) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string sourceDir()
{
    const char* s = std::getenv("PAGORA_SOURCE_DIR");
    return s ? s : ".";
}

std::string binaryDir()
{
    const char* s = std::getenv("PAGORA_BINARY_DIR");
    return s ? s : ".";
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // directory_iterator skips the "." and ".." entries, and the names are sorted so results do
    // not depend on directory order.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() >> 24);
    return bytes;
}

} // namespace testing_support
