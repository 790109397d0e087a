// TTreeScanner over real folders: the order of its events, recursive and
// not, what it skips, how it ends on a link loop, stops and refuses a second
// scan.
#include "components/TreeScan/TreeScan.h"
#include "tests/common/Scratch.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using testing_support::Scratch;

namespace {

using Events = std::vector<std::string>;

// Records every event as "dir <path>", "file <path> <size>" or "done <path>",
// with paths relative to the scratch folder.
struct Recorder {
    explicit Recorder(TTreeScanner& scanner, const std::string& root) : root(root)
    {
        scanner.OnDirectoryFound = [this](TTreeScanner& s) { add("dir", s); };
        scanner.OnFileFound = [this](TTreeScanner& s) { add("file", s); };
        scanner.OnDirectoryDone = [this](TTreeScanner& s) { add("done", s); };
    }
    void add(const std::string& kind, const TTreeScanner& s)
    {
        // FileFound holds the path of the latest event; the scratch root is cut off its front, and
        // the events show the rest starting at the scanned folder's name, so a path outside the
        // root would be kept whole.
        std::string path = s.FileFound();
        if (path.compare(0, root.size(), root) == 0)
            path = path.substr(root.size());
        events.push_back(kind + " " + path + (kind == "file" ? " " + std::to_string(s.FileSize()) : ""));
        // Folder events, "done" included, must report size 0; only file events carry a size.
        if (kind != "file") {
            EXPECT_EQ(s.FileSize(), 0) << events.back();
        }
        // Every event, "done" included, has to arrive while the scan still counts as running.
        EXPECT_TRUE(s.SearchInProgress());
    }
    std::string root;
    Events events;
};

struct TreeScan : ::testing::Test {
    Scratch scratch;
    TTreeScanner scanner;
    // Declared after scanner and scratch, so both exist when the recorder installs its handlers
    // and reads the root.
    Recorder recorder{scanner, scratch.dir()};

    void SetUp() override { scanner.setFileMask("*.*"); }

    void mkdir(const std::string& name) { ASSERT_EQ(::mkdir(scratch.path(name).c_str(), 0755), 0) << name; }
    // A folder with files a.htm and B.htm and sub-folders x (with a file and
    // a sub-folder of its own) and Y (empty).
    void exampleTree()
    {
        scratch.write("top/a.htm", "aa");
        scratch.write("top/B.htm", "bbb");
        scratch.write("top/x/in-x.htm", "x");
        scratch.write("top/x/z/in-z.gif", "zz");
        mkdir("top/Y");
    }
    // Events pile up in the recorder across calls, so a test scanning twice clears recorder.events
    // in between.
    Events scan(const std::string& folder)
    {
        scanner.setInitialDirectory(scratch.path(folder));
        EXPECT_TRUE(scanner.Scan());
        EXPECT_FALSE(scanner.SearchInProgress());
        return recorder.events;
    }
};

TEST_F(TreeScan, NotRecursiveReportsFilesThenSubFoldersSorted)
{
    exampleTree();
    scanner.setRecursive(false);
    EXPECT_EQ(scan("top"),
              (Events{"dir top/", "file top/a.htm 2", "file top/B.htm 3", "dir top/x/", "dir top/Y/", "done top/Y/"}));
    // The folder is given as "top" but kept as "top/", with the slash added.
    EXPECT_EQ(scanner.InitialDirectory(), scratch.path("top/"));
}

TEST_F(TreeScan, RecursiveFinishesEachSubtreeBeforeTheNext)
{
    exampleTree();
    // A "done" event reports whatever FileFound last held, not the folder: x/z and x both end as
    // "done top/x/z/in-z.gif", and Y and top both as "done top/Y/".
    EXPECT_EQ(scan("top/"),
              (Events{"dir top/", "file top/a.htm 2", "file top/B.htm 3", "dir top/x/", "file top/x/in-x.htm 1",
                      "dir top/x/z/", "file top/x/z/in-z.gif 2", "done top/x/z/in-z.gif", "done top/x/z/in-z.gif",
                      "dir top/Y/", "done top/Y/", "done top/Y/"}));
}

TEST_F(TreeScan, EmptyAndMissingFoldersFireOnlyFoundAndDone)
{
    mkdir("empty");
    EXPECT_EQ(scan("empty"), (Events{"dir empty/", "done empty/"}));
    recorder.events.clear();
    // A folder that does not exist still yields "dir" and "done", and Scan still returns true.
    EXPECT_EQ(scan("missing"), (Events{"dir missing/", "done missing/"}));
}

TEST_F(TreeScan, HiddenSubFoldersAreSkippedHiddenFilesReported)
{
    scratch.write("site/.git/config.htm", "");
    scratch.write("site/.hidden.htm", "h");
    scratch.write("site/shown/p.htm", "");
    // The folder .git is skipped with its contents, while the file .hidden.htm is reported.
    EXPECT_EQ(scan("site"), (Events{"dir site/", "file site/.hidden.htm 1", "dir site/shown/",
                                    "file site/shown/p.htm 0", "done site/shown/p.htm", "done site/shown/p.htm"}));
}

TEST_F(TreeScan, SortsWithoutCaseAndDropsCaseOnlyDuplicates)
{
    for (const char* name : {"c.htm", "A.htm", "b.htm", "a.htm", "B.HTM"})
        scratch.write(std::string("mixed/") + name, "");
    mkdir("mixed/sub");
    mkdir("mixed/SUB");
    scanner.setRecursive(false);
    // Of names equal but for case, the first in byte order stays.
    EXPECT_EQ(scan("mixed"), (Events{"dir mixed/", "file mixed/A.htm 0", "file mixed/B.HTM 0", "file mixed/c.htm 0",
                                     "dir mixed/SUB/", "done mixed/SUB/"}));
}

TEST_F(TreeScan, MaskMatchesWithoutCaseAndOnlyRegularFilesAreReported)
{
    scratch.write("m/page.HTM", "");
    scratch.write("m/page.htm.txt", "");
    scratch.write("m/noext", "");
    ASSERT_EQ(mkfifo(scratch.path("m/pipe.htm").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere.htm", scratch.path("m/broken.htm").c_str()), 0);
    ASSERT_EQ(symlink("page.HTM", scratch.path("m/link.htm").c_str()), 0);
    scanner.setFileMask("*.htm");
    // The FIFO would block an open for reading: it is neither opened nor listed.
    EXPECT_EQ(scan("m"), (Events{"dir m/", "file m/link.htm 0", "file m/page.HTM 0", "done m/page.HTM"}));

    recorder.events.clear();
    scanner.setFileMask("*.*");
    // "*.*" also matches noext, a name without a dot.
    EXPECT_EQ(scan("m"), (Events{"dir m/", "file m/link.htm 0", "file m/noext 0", "file m/page.HTM 0",
                                 "file m/page.htm.txt 0", "done m/page.htm.txt"}));

    recorder.events.clear();
    scanner.setFileMask("");
    // An empty mask matches no file, leaving only the folder's own events.
    EXPECT_EQ(scan("m"), (Events{"dir m/", "done m/"}));
}

TEST_F(TreeScan, LinkLoopEndsAndEachFolderIsVisitedOnce)
{
    scratch.write("loop/a/f.htm", "");
    ASSERT_EQ(symlink("..", scratch.path("loop/a/up").c_str()), 0);
    ASSERT_EQ(symlink("a", scratch.path("loop/again").c_str()), 0);
    // up leads back to loop and again leads to a, both already visited, so neither yields a second
    // "dir" and the scan ends.
    EXPECT_EQ(scan("loop"),
              (Events{"dir loop/", "dir loop/a/", "file loop/a/f.htm 0", "done loop/a/f.htm", "done loop/a/f.htm"}));
}

TEST_F(TreeScan, EmptyInitialDirectoryScansTheCurrentFolder)
{
    scratch.write("here/f.htm", "1234");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(scratch.path("here").c_str()), 0);
    scanner.setInitialDirectory("");
    // Results are kept and the old folder restored before any check that could end the test early
    // and leave the process in the scratch folder.
    const bool scanned = scanner.Scan();
    const std::string initial = scanner.InitialDirectory();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(scanned);
    // The scratch folder may sit under a link: compare the real folder.
    char* real = realpath(scratch.path("here").c_str(), nullptr);
    EXPECT_EQ(initial, std::string(real) + "/");
    free(real);
    ASSERT_EQ(recorder.events.size(), 3u);
    // Only the tail is compared: the scanner reports the real folder, which need not begin with
    // the scratch root, so the path may not be cut to a relative one.
    EXPECT_EQ(recorder.events[1].substr(recorder.events[1].size() - 7), "f.htm 4");
}

TEST_F(TreeScan, StopEndsTheScanWithoutFurtherEvents)
{
    exampleTree();
    scanner.OnFileFound = [this](TTreeScanner& s) {
        recorder.add("file", s);
        // After StopScan in a handler no event follows, not even the "done" events of the open
        // folders.
        s.StopScan();
    };
    EXPECT_EQ(scan("top"), (Events{"dir top/", "file top/a.htm 2"}));
    // A stopped scanner scans again from the start.
    recorder.events.clear();
    scanner.OnFileFound = nullptr;
    scanner.setRecursive(false);
    // With no file handler and no recursion, 4 events remain: "dir top/", "dir top/x/", "dir
    // top/Y/" and "done top/Y/".
    EXPECT_EQ(scan("top").size(), 4u);
}

TEST_F(TreeScan, StopFromWaitingMessagesEndsBeforeTheNextFolderIsListed)
{
    exampleTree();
    int folders = 0;
    // The hook stops the scan on its second call: top's files are already reported, but "dir
    // top/x/" never appears.
    const TTreeScanner::ProcessMessagesHook::Scope pause(TTreeScanner::processMessagesHook(), [&] {
        if (++folders == 2)
            scanner.StopScan();
    });
    EXPECT_EQ(scan("top"), (Events{"dir top/", "file top/a.htm 2", "file top/B.htm 3"}));
}

TEST_F(TreeScan, SecondScanWhileOneRunsIsRefused)
{
    exampleTree();
    scanner.setRecursive(false);
    std::vector<bool> nested;
    // A Scan started from within the running one returns false, and the running scan's events come
    // out just as without it.
    const TTreeScanner::ProcessMessagesHook::Scope pause(TTreeScanner::processMessagesHook(), [&] {
        if (nested.empty())
            nested.push_back(scanner.Scan());
    });
    EXPECT_EQ(scan("top"),
              (Events{"dir top/", "file top/a.htm 2", "file top/B.htm 3", "dir top/x/", "dir top/Y/", "done top/Y/"}));
    EXPECT_EQ(nested, std::vector<bool>{false});
}

TEST_F(TreeScan, HandlerErrorEndsTheScanAndReachesTheCaller)
{
    exampleTree();
    scanner.setInitialDirectory(scratch.path("top"));
    // The handler's exception reaches the caller of Scan, leaves the scanner no longer scanning,
    // and a later Scan works again.
    scanner.OnFileFound = [](TTreeScanner&) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(scanner.Scan(), std::runtime_error);
    EXPECT_FALSE(scanner.SearchInProgress());
    scanner.OnFileFound = nullptr;
    EXPECT_TRUE(scanner.Scan());
}

} // namespace
