#include "platform/profile/profile.h"
#include "bookformat/bookformat.h"
#include "tests/common/Scratch.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using profile::IniFile;
using profile::IntegerRule;
using testing_support::readFile;
using testing_support::Scratch;

namespace {

struct IntegerCase {
    const char* text;
    IntegerRule rule;
    bool ok;
    std::int32_t value;
};

class ParseInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseInteger, FollowsTheRule)
{
    const IntegerCase& c = GetParam();
    std::int32_t v = 12345;
    EXPECT_EQ(profile::parseInteger(c.text, c.rule, &v), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(v, c.value) << c.text;
    }
}

constexpr auto D = IntegerRule::DecimalOrHex;
constexpr auto S = IntegerRule::DecimalOrHexOrDollar;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ParseInteger, ::testing::Values(
    IntegerCase{"800", D, true, 800},
    IntegerCase{"-5", D, true, -5},
    IntegerCase{"+7", D, true, 7},
    IntegerCase{"0x320", D, true, 800},
    IntegerCase{"0X320", D, true, 800},
    IntegerCase{"0x10", S, true, 16},
    IntegerCase{"0xFFFFFFFF", D, true, -1},
    IntegerCase{"0x7FFFFFFF", S, true, 0x7FFFFFFF},
    IntegerCase{"0x", D, false, 0},          // too short to be hexadecimal, and no decimal either
    IntegerCase{"0x1G", D, false, 0},
    IntegerCase{"0x123456789", D, false, 0}, // more than 32 bits
    IntegerCase{"$10", D, false, 0},         // "$" is not the settings file's rule
    IntegerCase{"$10", S, true, 16},
    IntegerCase{"-$10", S, true, -16},
    IntegerCase{"$", S, false, 0},
    IntegerCase{"2147483647", D, true, 2147483647},
    IntegerCase{"-2147483648", D, true, INT32_MIN},
    IntegerCase{"2147483648", D, false, 0},
    IntegerCase{"99999999999999999999", D, false, 0},
    IntegerCase{"12abc", D, false, 0},
    IntegerCase{"", D, false, 0},
    IntegerCase{"abc", S, false, 0}));
// clang-format on

TEST(IniFile, ReadsIgnoringCaseAndCutsLongValues)
{
    Scratch s;
    const std::string longValue(1500, 'x');
    const std::string path =
        s.write("a.ini", "; a comment\r\n[Options]\r\nCaption = Hello World \r\nFormWidth=0x320\r\nBad=12abc\r\n"
                         "Long=" +
                             longValue + "\n[options]\nCaption=second section of that name\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("OPTIONS", "caption", "def"), "Hello World");
    EXPECT_EQ(ini.readString("Options", "Missing", "def"), "def");
    EXPECT_EQ(ini.readString("Nowhere", "Caption", "def"), "def");
    EXPECT_EQ(ini.readString("Options", "Long", ""), longValue.substr(0, 1023));
    EXPECT_EQ(ini.readInteger("Options", "FormWidth", 480), 800);
    EXPECT_EQ(ini.readInteger("Options", "Bad", 480), 480);
    EXPECT_EQ(ini.readInteger("Options", "Missing", 640), 640);
    EXPECT_TRUE(ini.sectionExists("OPTIONS"));
    EXPECT_FALSE(ini.valueExists("Options", "Nope"));
}

// The cut never splits a UTF-8 character: one that straddles byte 1023 is
// left out whole; single-byte text (Latin-1) and stray bytes are cut where
// they stand.
TEST(IniFile, CutsLongValuesAtACharacterBoundary)
{
    struct Case {
        const char* label;
        std::string value;
        std::string expected;
    };
    const std::string a1021(1021, 'a'), a1022(1022, 'a'), a1023(1023, 'a');
    const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    const std::vector<Case> cases = {
        {"two-byte character over the cut", a1022 + "\xC3\xA9" + "z", a1022},
        {"three bytes, two kept", a1021 + euro + "z", a1021},
        {"four bytes, one kept", a1022 + smile, a1022},
        {"character ending at the cut", a1021 + "\xC3\xA9" + "zz", a1021 + "\xC3\xA9"},
        {"Latin-1 letters", std::string(1500, '\xE9'), std::string(1023, '\xE9')},
        {"lead byte without its continuation", a1022 + "\xC3" + "zz", a1022 + "\xC3"},
        {"exactly 1023 bytes", a1023, a1023},
        {"three-byte characters throughout",
         [&] {
             std::string t;
             while (t.size() < 1500)
                 t += euro;
             return t;
         }(),
         [&] {
             std::string t;
             while (t.size() + 3 <= 1023)
                 t += euro;
             return t;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(profile::cutValue(c.value), c.expected);
        Scratch s;
        const IniFile ini(s.write("u.ini", "[Options]\r\nCaption=" + c.value + "\r\n"));
        EXPECT_EQ(ini.readString("Options", "Caption", ""), c.expected);
    }
}

// A missing file reads as empty, and so does anything that is not a regular
// file: a FIFO (which would block the reading until a writer came) or a
// device (/dev/zero would be read without end).
TEST(IniFile, MissingOrSpecialFileReadsAsEmpty)
{
    Scratch s;
    ASSERT_EQ(mkfifo(s.path("pipe.ini").c_str(), 0600), 0);
    for (const std::string& path : {s.path("none.ini"), s.path("pipe.ini"), std::string("/dev/zero")}) {
        auto result = std::async(std::launch::async, [&] {
            const IniFile ini(path);
            return ini.readString("A", "B", "d") + (ini.sectionExists("A") ? "+A" : "") + ini.text();
        });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << path << " blocked";
        EXPECT_EQ(result.get(), "d") << path;
    }
}

TEST(IniFile, WritesReplaceInPlaceAppendAndNeverRemove)
{
    Scratch s;
    const std::string path = s.write("p.ini", "[Header]\nNumber=5\n\n[Files]\n0=a\nkeep me\n1=b\n\n[Other]\nx=1\n");
    {
        IniFile ini(path);
        ini.writeString("header", "NUMBER", "2"); // replaced where it stands, key spelling kept
        ini.writeString("Files", "1", "B");
        ini.writeString("Files", "7", "new"); // appended to its section, before the blank line
        ini.writeString("Sizes", "0", "10");  // a new section at the end of the file
    }
    EXPECT_EQ(readFile(path), "[Header]\r\nNumber=2\r\n\r\n[Files]\r\n0=a\r\nkeep me\r\n1=B\r\n7=new\r\n\r\n"
                              "[Other]\r\nx=1\r\n[Sizes]\r\n0=10\r\n");
    const IniFile again(path);
    EXPECT_EQ(again.readSection("files"), (std::vector<std::string>{"0", "1", "7"}));
}

TEST(IniFile, DeferredWritesReplaceTheFileOnce)
{
    Scratch s;
    const std::string path = s.path("d.ini");
    IniFile ini(path, IniFile::WriteMode::Deferred);
    ini.writeString("S", "a", "1");
    ini.writeInteger("S", "b", -2);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(ini.hasPendingWrites());
    ini.updateFile();
    EXPECT_EQ(readFile(path), "[S]\r\na=1\r\nb=-2\r\n");
    EXPECT_FALSE(ini.hasPendingWrites());
}

TEST(IniFile, UnwritablePlacesRaiseUnableToWrite)
{
    Scratch s;
    for (const std::string& path : {s.path("no/such/folder/x.ini"), s.dir()}) {
        IniFile ini(path);
        try {
            ini.writeString("S", "k", "v");
            FAIL() << "no error for " << path;
        } catch (const profile::EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
    }
}

TEST(IniFile, FailedWriteLeavesTheOldFileWhole)
{
    Scratch s;
    const std::string before = "[S]\r\nk=old\r\n";
    const std::string path = s.write("f.ini", before);
    IniFile ini(path, IniFile::WriteMode::Deferred);
    ini.writeString("S", "k", std::string(100000, 'n'));

    // A file-size limit makes the write fail part of the way through.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    bool raised = false;
    try {
        ini.updateFile();
    } catch (const profile::EIniFileException& e) {
        raised = std::string(e.what()) == "Unable to write to " + path;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(raised);
    EXPECT_EQ(readFile(path), before);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.dir()))
        entries += e.path().filename().string().rfind(".f.ini", 0) == 0;
    EXPECT_EQ(entries, 0u) << "a temporary file was left behind";
}

TEST(IniFile, KeepsPermissionsAndWritesThroughALink)
{
    Scratch s;
    const std::string real = s.write("real.ini", "[S]\r\n");
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    std::filesystem::create_symlink(real, s.path("link.ini"));
    IniFile ini(s.path("link.ini"));
    ini.writeString("S", "k", "v");
    EXPECT_TRUE(std::filesystem::is_symlink(s.path("link.ini")));
    EXPECT_EQ(readFile(real), "[S]\r\nk=v\r\n");
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all, std::filesystem::perms(0640));
}

// The one-pass reading of a section's keys gives IniFile's answers, also on
// files written to trip it: keys before any header, a second section of the
// same name, repeated keys, case, blanks and tabs around names and values,
// CR inside and at the end of lines, a header without its bracket, a header
// with text after it, no line end at the end of the file, and long values
// with blanks across the cut.
TEST(SectionValues, AgreeWithIniFile)
{
    const std::string longValue = std::string(1020, 'v') + "   \xc3\xa9" + std::string(3000, ' ') + "x";
    const std::string texts[] = {
        "[Options]\r\nCaption=Garden\r\nMainPage=index.html\r\n",
        "Caption=before\n[options]\ncaption = first \nCAPTION=second\n[Options]\nMainPage=late\n",
        "  [ Options ]  trailing\n\tMainPage\t=\t a b \t\n[Other]\nCaption=other\n",
        "[Options\nCaption=no bracket\n",
        "[Options]\r\nCaption=cr\r\r\nMainPage=m\rid\r",
        "[Options]\nCaption=" + longValue + "\nMainPage=" + std::string(5000, ' ') + "far\n",
        "[Options]\nCaption" + std::string(300, 'k') + "=long key\n=empty key\nno equals\n[x]=y\nCaption=z",
        "",
        "\n\n\n[Options]",
        "[" + std::string(300, 's') + "]\nCaption=a long section's\n",
    };
    const std::vector<std::string> keys = {"Caption", "mainpage", "", "Missing"};
    Scratch scratch;
    for (const std::string& text : texts) {
        const std::string path = scratch.write("s.ini", text);
        const IniFile ini(path);
        for (const std::string& section : {std::string("Options"), std::string("OPTIONS"), std::string("Other"),
                                           std::string("x"), std::string("Missing"), std::string(300, 'S')}) {
            const profile::SectionValues read = profile::readSectionValues(path, section, keys);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                EXPECT_EQ(read.found[i], ini.valueExists(section, keys[i]))
                    << section << "/" << keys[i] << " in " << text;
                EXPECT_EQ(read.values[i], ini.readString(section, keys[i], "")) << section << "/" << keys[i];
            }
        }
    }
}

// Runs act in a child process; returns what it answered and, after a '|',
// how many KiB its resident memory grew meanwhile.
std::string inChild(const std::function<std::string()>& act)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        std::string answer = act();
        getrusage(RUSAGE_SELF, &after);
        answer += "|" + std::to_string(after.ru_maxrss - before.ru_maxrss);
        [[maybe_unused]] const ssize_t n = write(fds[1], answer.data(), answer.size());
        _exit(0);
    }
    close(fds[1]);
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? answer : "child failed";
}

// An INI file of millions of lines that no read or write reaches (blank
// lines, comments, repeated keys, repeated sections) costs about its own
// size, not a record for each line: 20 MB of each stays within eight times
// that while the file is read, a key written and the file's text made
// (measured: 3.5 times, 5.5 for line feeds, whose text doubles with CR LF;
// a record for each line took 170 bytes a line).
TEST(IniFile, MemoryGrowsWithTheFileNotWithItsLines)
{
    Scratch scratch;
    const std::size_t size = 20 << 20;
    const auto repeated = [&](const std::string& line) {
        std::string text = "[Options]\nCaption=Garden\n";
        while (text.size() < size)
            text += line;
        return text;
    };
    for (const std::string& line : {std::string("\n"), std::string("; a comment\n"), std::string("Caption=again\n"),
                                    std::string("[Options]\n"), std::string("[b]\n[Options]\n")}) {
        const std::string path = scratch.write("big.ini", repeated(line));
        const std::string answer = inChild([&] {
            IniFile ini(path, IniFile::WriteMode::Deferred);
            ini.writeString("Options", "MainPage", "index.html");
            return ini.readString("Options", "Caption", "") + "," + ini.readString("Options", "MainPage", "") + "," +
                   std::to_string(ini.text().size() / (1 << 20));
        });
        const auto bar = answer.rfind('|');
        ASSERT_NE(bar, std::string::npos) << answer;
        EXPECT_EQ(answer.substr(0, answer.find(',')), "Garden");
        EXPECT_LT(std::stol(answer.substr(bar + 1)), 8 * 20 * 1024) << "KiB for " << answer.substr(0, bar);
    }
}

// Settings files of any size or shape are read within a bounded memory: 20 MB
// of line feeds with the keys at the end, and one line of 20 MB, in a child
// process whose growth in resident memory is measured.
TEST(SectionValues, MemoryStaysBoundedWhateverTheFile)
{
    Scratch scratch;
    const std::string feeds =
        scratch.write("feeds.ini", "[Options]\n" + std::string(20 << 20, '\n') + "Caption=Garden\nMainPage=end.html\n");
    const std::string line = scratch.write("line.ini", "[Options]\nBookTitle=" + std::string(20 << 20, 't') +
                                                           "\nCaption=Garden\nMainPage=end.html\n");
    for (const std::string& path : {feeds, line}) {
        const std::string answer = inChild([&] {
            const book::ReaderSettings settings = book::readReaderSettings(path);
            return settings.Caption + "|" + settings.MainPage + "|" + std::to_string(settings.BookTitle.size());
        });
        const auto bar = answer.rfind('|');
        ASSERT_NE(bar, std::string::npos) << answer;
        const long grownKiB = std::stol(answer.substr(bar + 1));
        EXPECT_EQ(answer.substr(0, bar), path == feeds ? "Garden|end.html|24" : "Garden|end.html|1023");
        EXPECT_LT(grownKiB, 64 * 1024) << path;
    }
}

} // namespace
