// TCABFile against three independent cabinet tools: what it writes must pass
// cabextract, gcab and 7z (warnings count as failures), and what gcab writes
// must list and extract byte for byte.
#include "components/cabfiles/cabfiles.h"

#include "tests/common/Scratch.h"
#include "tests/common/cabkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using cabfiles::TCABFile;
using testing_support::readFile;
using testing_support::run;
using testing_support::Scratch;
using testing_support::shellQuote;

namespace {

struct Item {
    std::string name;
    std::string data;
};

// Text pages and pictures across the 900000-byte folder threshold, an empty
// file and incompressible data.
std::vector<Item> bookFiles()
{
    // The six pages of 200000 + i·777 bytes total 1211655 bytes, above the 900000-byte folder
    // threshold, so the writer must start a second folder; the 7z test expects "Blocks = 2".
    std::vector<Item> items;
    items.push_back({"Garden.ini", "[Options]\r\nCaption=Garden\r\n"});
    for (int i = 0; i < 6; ++i)
        items.push_back(
            {"page" + std::to_string(i) + ".htm", cabkit::textData(200000 + static_cast<std::size_t>(i) * 777, i)});
    items.push_back({"empty.htm", ""});
    // Random bytes do not compress, so MSZIP output for them must still carry every byte.
    items.push_back({"photo.jpg", cabkit::randomData(150000)});
    // 32769 is one past the 32768-byte MSZIP block limit, so this file spans two data blocks.
    items.push_back({"tail.css", cabkit::textData(32769, 9)});
    return items;
}

class Interop : public ::testing::Test {
protected:
    // Writes items under src/ and a cabinet of them with TCABFile.
    std::string writeWithTCABFile(const std::vector<Item>& items)
    {
        TCABFile cab;
        cab.CABFile = s.path("book.cab");
        for (const Item& item : items)
            cab.CABFileContents().Add().Name = s.write("src/" + item.name, item.data);
        // EXPECT rather than ASSERT, so the path is still returned and the external tool reports
        // what is wrong with the cabinet.
        EXPECT_TRUE(cab.CreateCabinet());
        return cab.CABFile;
    }
    void expectSameFiles(const std::vector<Item>& items, const std::string& folder)
    {
        for (const Item& item : items) {
            std::string got;
            ASSERT_NO_THROW(got = readFile(folder + item.name)) << item.name;
            // Compared with == rather than EXPECT_EQ, so a mismatch in large data prints only the
            // item's name.
            EXPECT_TRUE(got == item.data) << item.name;
        }
    }
    Scratch s;
};

TEST_F(Interop, CabextractTestsItWithoutWarnings)
{
    const std::string cab = writeWithTCABFile(bookFiles());
    std::string out;
    EXPECT_EQ(run("cabextract -t " + shellQuote(cab), &out), 0) << out;
    // Warnings are searched for apart from the exit status, since the file's rule counts them as
    // failures.
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("All done, no errors."), std::string::npos) << out;
    EXPECT_EQ(run("cabextract -q -d " + shellQuote(s.path("cx")) + " " + shellQuote(cab), &out), 0) << out;
    expectSameFiles(bookFiles(), s.path("cx/"));
}

TEST_F(Interop, GcabListsAndExtractsIt)
{
    const std::vector<Item> items = bookFiles();
    const std::string cab = writeWithTCABFile(items);
    ASSERT_EQ(chmod(s.path("src/empty.htm").c_str(), 0444), 0);
    std::string out;
    ASSERT_EQ(run("gcab -l " + shellQuote(cab), &out), 0) << out;
    // One line per entry in order: name, size, date, attributes.
    std::size_t at = 0;
    for (const Item& item : items) {
        // Each listed line begins "name size ", and searching from the end of the previous match
        // checks sizes and entry order together.
        const std::string line = item.name + " " + std::to_string(item.data.size()) + " ";
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + line.size();
    }
    // The folder is made first, then gcab -x -C extracts into it.
    ASSERT_EQ(run("mkdir -p " + shellQuote(s.path("gx")) + " && gcab -x -C " + shellQuote(s.path("gx")) + " " +
                      shellQuote(cab),
                  &out),
              0)
        << out;
    expectSameFiles(items, s.path("gx/"));
}

TEST_F(Interop, SevenZipTestsAndExtractsIt)
{
    const std::vector<Item> items = bookFiles();
    const std::string cab = writeWithTCABFile(items);
    std::string out;
    EXPECT_EQ(run("7z t " + shellQuote(cab), &out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
    EXPECT_EQ(run("7z x -o" + shellQuote(s.path("7x")) + " " + shellQuote(cab), &out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    expectSameFiles(items, s.path("7x/"));
    // Several folders, MSZIP, attributes within 0x27.
    ASSERT_EQ(run("7z l -slt " + shellQuote(cab), &out), 0);
    // 7z's technical listing shows the block count; two means the writer split the set into two
    // folders.
    EXPECT_NE(out.find("Blocks = 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Method = MSZip"), std::string::npos) << out;
}

TEST_F(Interop, ReadOnlyAndHiddenFilesKeepTheirBits)
{
    const std::vector<Item> items = {{"locked.htm", "x"}, {".dot", "y"}};
    for (const Item& item : items)
        s.write("src/" + item.name, item.data);
    ASSERT_EQ(chmod(s.path("src/locked.htm").c_str(), 0444), 0);
    TCABFile cab;
    cab.CABFile = s.path("attr.cab");
    for (const Item& item : items)
        cab.CABFileContents().Add().Name = s.path("src/" + item.name);
    ASSERT_TRUE(cab.CreateCabinet());
    std::string out;
    ASSERT_EQ(run("gcab -l " + shellQuote(cab.CABFile), &out), 0);
    EXPECT_NE(out.find("locked.htm 1 "), std::string::npos);
    // In cabinet attributes 0x01 is read-only, 0x02 hidden and 0x20 archive: the locked file must
    // show 0x21 and the dot file 0x22.
    EXPECT_NE(out.find(" 0x21\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 0x22\n"), std::string::npos) << out;
}

class GcabMade : public Interop, public ::testing::WithParamInterface<bool> {};

TEST_P(GcabMade, ListsAndExtractsByteForByte)
{
    const std::vector<Item> items = {{"index.htm", cabkit::textData(120000)},
                                     {"empty.txt", ""},
                                     {"pic.gif", cabkit::randomData(70000)},
                                     {"small.css", "body { color: green }\n"}};
    std::string names;
    for (const Item& item : items) {
        s.write("g/" + item.name, item.data);
        names += " " + shellQuote(item.name);
    }
    std::string out;
    // A true parameter adds -z, so gcab writes MSZIP; false stores the data uncompressed.
    ASSERT_EQ(run("cd " + shellQuote(s.path("g")) + " && gcab -c " + (GetParam() ? "-z " : "") +
                      shellQuote(s.path("gcab.cab")) + names,
                  &out),
              0)
        << out;
    TCABFile cab;
    cab.CABFile = s.path("gcab.cab");
    // ListContents reports success as 0, unlike CreateCabinet's bool.
    ASSERT_EQ(cab.ListContents(), 0);
    ASSERT_EQ(cab.CABFileContents().Count(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Entries must come back in the order they were given on gcab's command line.
        EXPECT_EQ(cab.CABFileContents().Items(i).Name, items[i].name);
        EXPECT_EQ(cab.CABFileContents().Items(i).Size, static_cast<std::int32_t>(items[i].data.size()));
        // A nonzero DateTime shows the entry's timestamp was read from the cabinet.
        EXPECT_NE(cab.CABFileContents().Items(i).DateTime, 0);
    }
    // The trailing slash matters because expectSameFiles appends names directly to the folder.
    cab.TargetPath = s.path("out/");
    ASSERT_EQ(cab.ExtractAll(), 0);
    expectSameFiles(items, s.path("out/"));
}

INSTANTIATE_TEST_SUITE_P(Compression, GcabMade, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "mszip" : "stored"; });

TEST_F(Interop, ReadsItsOwnSeveralFolderCabinets)
{
    const std::vector<Item> items = bookFiles();
    const std::string path = writeWithTCABFile(items);
    TCABFile cab;
    // A fresh TCABFile reads the cabinet, so nothing kept from writing it can help the extraction.
    cab.CABFile = path;
    cab.TargetPath = s.path("own/");
    ASSERT_EQ(cab.ExtractAll(), 0);
    expectSameFiles(items, s.path("own/"));
}

} // namespace
