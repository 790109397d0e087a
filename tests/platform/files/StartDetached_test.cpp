#include "platform/files/StartDetached.h"
#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::readFile;
using testing_support::Scratch;
namespace fs = std::filesystem;

// Waits up to ten seconds for the file to hold a whole line.
std::string lineOf(const std::string& path)
{
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path)) {
            const std::string text = readFile(path);
            if (text.find('\n') != std::string::npos)
                return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The program runs in the folder given, under a name that is not valid
// UTF-8, and is no child of ours: nothing is left for us to wait for.
TEST(StartDetached, StartsTheProgramInItsFolderAndLeavesNoChild)
{
    Scratch s;
    const std::string folder = s.path("Gard\xE9n/");
    const std::string program = s.write("Gard\xE9n/bo\xF6k.exe", "#!/bin/sh\necho \"$(pwd) $PPID\" > ran.txt\n");
    fs::permissions(program, fs::perms::owner_all);

    ASSERT_TRUE(files::startDetached(program, folder));

    const std::string line = lineOf(folder + "ran.txt");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.substr(0, line.find(' ')), fs::canonical(folder).string());
    EXPECT_NE(std::stol(line.substr(line.find(' ') + 1)), static_cast<long>(getpid()));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1); // no child of ours remains
}

TEST(StartDetached, ReportsWhatCannotBeStarted)
{
    Scratch s;
    const std::string notExecutable = s.write("plain.exe", "#!/bin/sh\n");
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(files::startDetached(s.path("missing.exe"), s.dir()));
    EXPECT_FALSE(files::startDetached(s.write("ok.exe", "#!/bin/sh\n"), s.path("no-such-folder/")));
    if (geteuid() != 0) { // root may run any file
        EXPECT_FALSE(files::startDetached(notExecutable, s.dir()));
    }
}

} // namespace
