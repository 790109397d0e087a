#pragma once
// A scratch folder for one test: created fresh, removed afterwards. While it
// lives, TMPDIR points at its "tmp" folder and XDG_CONFIG_HOME at its "config"
// folder, so nothing a test does touches the user's real temporary or settings
// folders; the old values come back when it goes.
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The folder, with a trailing '/'.
    const std::string& dir() const { return dir_; }
    // dir() + name.
    std::string path(const std::string& name) const { return dir_ + name; }
    // Writes bytes to dir() + name (creating folders on the way) and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::optional<std::string> oldTmpdir_;
    std::optional<std::string> oldConfig_;
    std::string dir_;
};

// Reads a whole file as bytes; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);
// Runs a shell command; returns its exit status and fills *output with stdout and stderr.
int run(const std::string& command, std::string* output = nullptr);
// Quotes one shell word.
std::string shellQuote(const std::string& word);
// The source and build folders of the project (from the test environment).
std::string sourceDir();
std::string binaryDir();
// The names in a folder (hidden ones included), sorted.
std::vector<std::string> namesIn(const std::string& folder);
// n bytes that do not compress, the same for the same seed.
std::string randomBytes(std::size_t n, unsigned seed);

} // namespace testing_support
