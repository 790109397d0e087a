#include "platform/files/files.h"
#include "tests/common/Scratch.h"

#include <cstdlib>
#include <gtest/gtest.h>

using testing_support::readFile;
using testing_support::Scratch;

namespace {

struct PathCase {
    const char* path;
    const char* name;
    const char* folder;
    const char* withExe;
};

TEST(PathRules, Table)
{
    const PathCase cases[] = {
        {"/home/a/Garden.hbp", "Garden.hbp", "/home/a/", "/home/a/Garden.exe"},
        {"/home/a/My.Garden.hbp", "My.Garden.hbp", "/home/a/", "/home/a/My.Garden.exe"},
        {"/home/a.b/Garden", "Garden", "/home/a.b/", "/home/a.b/Garden.exe"},  // a dot in a folder is no extension
        {"Garden.hbp", "Garden.hbp", "", "Garden.exe"},
        {"", "", "", ".exe"},                                                  // an untitled project
        {"/x/c:d.hbp", "c:d.hbp", "/x/", "/x/c:d.exe"},                         // a colon is an ordinary character
        {"/x/.hidden", ".hidden", "/x/", "/x/.exe"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(files::fileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(files::folderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(files::replaceExtension(c.path, ".exe"), c.withExe) << c.path;
    }
    EXPECT_EQ(files::baseName("/a/My.Garden.exe"), "My.Garden");
    EXPECT_EQ(files::upperAscii("abz.HTM\xc3\xa4"), "ABZ.HTM\xc3\xa4");
}

TEST(ByteFile, OpenAndCreateFailuresNameThePath)
{
    Scratch s;
    const std::string missing = s.path("missing.bin");
    try {
        files::ByteFile::openRead(missing);
        FAIL();
    } catch (const files::EFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    const std::string bad = s.path("no/folder/out.bin");
    try {
        files::ByteFile::create(bad);
        FAIL();
    } catch (const files::EFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + bad);
    }
    EXPECT_THROW(files::ByteFile::openRead(s.dir()), files::EFileError);
}

TEST(ByteFile, CopyRestCopiesFromThePosition)
{
    Scratch s;
    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    const std::string in = s.write("in.bin", data);
    files::ByteFile from = files::ByteFile::openRead(in);
    ASSERT_EQ(from.seek(166400, SEEK_SET), 166400);
    {
        files::ByteFile to = files::ByteFile::create(s.path("out.bin"));
        ASSERT_TRUE(to.writeAll("AB", 2));
        EXPECT_EQ(files::copyRest(from, to), 300000 - 166400);
    }
    EXPECT_EQ(readFile(s.path("out.bin")), "AB" + data.substr(166400));
}

TEST(ByteFile, CopyRestCopiesFilesTheKernelCannotCopy)
{
    // proc files report a size of 0, and the kernel's copy either refuses them
    // or answers 0; the bytes must still arrive.
    Scratch s;
    files::ByteFile from = files::ByteFile::openRead("/proc/self/mountinfo");
    std::int64_t copied;
    {
        files::ByteFile to = files::ByteFile::create(s.path("mountinfo"));
        copied = files::copyRest(from, to);
    }
    EXPECT_GT(copied, 0);
    EXPECT_EQ(static_cast<std::int64_t>(readFile(s.path("mountinfo")).size()), copied);
}

TEST(TempPath, TakesTmpdirOnlyWhenItIsAFolder)
{
    Scratch s;
    setenv("TMPDIR", s.dir().substr(0, s.dir().size() - 1).c_str(), 1);
    EXPECT_EQ(files::tempPath(), s.dir());
    setenv("TMPDIR", s.path("not-there").c_str(), 1);
    EXPECT_EQ(files::tempPath(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(files::tempPath(), "/tmp/");
}

TEST(ProgramFolder, IsTheFolderOfThisExecutable)
{
    const std::string folder = files::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(files::fileExists(files::programPath()));
    EXPECT_EQ(files::folderPart(files::programPath()), folder);
}

} // namespace
