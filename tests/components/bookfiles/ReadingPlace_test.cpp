// Where a reader left off: the key a book's place is kept under, and the
// page to open again.
#include "components/bookfiles/ReadingPlace.h"

#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

using namespace bookfiles;
using namespace testing_support;

namespace {

// The key is the caption, the title and the archive's size in bytes, joined by '|'. The archive's
// folder and file name play no part in it.
TEST(ReadingPlaceKey, CaptionTitleAndArchiveSizeNeverThePath)
{
    Scratch scratch;
    // a and b differ in folder, name and contents but both hold 1000 bytes, so they must give one
    // key. c is a single byte larger, so only the size part tells it from a.
    const std::string a = scratch.write("one/Garden.cab", std::string(1000, 'x'));
    const std::string b = scratch.write("two/Other.cab", std::string(1000, 'y'));
    const std::string c = scratch.write("one/Bigger.cab", std::string(1001, 'x'));

    EXPECT_EQ(readingPlaceKey("Garden", "Garden Guide", a), "Garden|Garden Guide|1000");
    // Another folder, another name, the same size: the same book.
    EXPECT_EQ(readingPlaceKey("Garden", "Garden Guide", b), readingPlaceKey("Garden", "Garden Guide", a));
    // An archive that cannot be found still gives a key, with -1 in place of its size.
    EXPECT_EQ(readingPlaceKey("Garden", "Garden Guide", scratch.path("missing.cab")), "Garden|Garden Guide|-1");
    // Each part counts; none runs into the next or makes a subgroup.
    const std::string keys[] = {readingPlaceKey("Garden", "Garden Guide", c),
                                readingPlaceKey("Garden ", "Garden Guide", a),
                                readingPlaceKey("Garden", "Garden guide", a),
                                readingPlaceKey("a|b", "c", a),
                                readingPlaceKey("a", "b|c", a),
                                readingPlaceKey("a%7Cb", "c", a),
                                readingPlaceKey("I/O \\ 100%", "", a)};
    // Every key in the list must differ from the base key and from each key before it: seven keys
    // give 21 pairs among themselves.
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_NE(keys[i], readingPlaceKey("Garden", "Garden Guide", a));
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(keys[i], keys[j]);
    }
    // '/', '\\' and '%' come out percent-escaped. The empty title leaves two bars side by side.
    // Escaping '|' keeps "a|b","c" apart from "a","b|c". Escaping '%' keeps "a%7Cb" apart from an
    // escaped "a|b".
    EXPECT_EQ(keys[6], "I%2FO %5C 100%25||1000");
}

TEST(ReadingPlace, PageInsideTheFolderAndThePageToOpen)
{
    // pageInside gives the path relative to the folder "/t/Garden/". It gives empty for the folder
    // itself, with or without its slash, and for anything outside. "/t/Gardens/" shares the
    // folder's text without its slash and still counts as outside.
    const struct {
        const char* path;
        const char* page;
    } inside[] = {{"/t/Garden/roses.html", "roses.html"},
                  {"/t/Garden/sub/tulips red.html", "sub/tulips red.html"},
                  {"/t/Garden/", ""},
                  {"/t/Garden", ""},
                  {"/t/Gardens/roses.html", ""},
                  {"/other/roses.html", ""}};
    for (const auto& c : inside)
        EXPECT_EQ(pageInside("/t/Garden/", c.path), c.page) << c.path;

    Scratch scratch;
    // The folder is named with a trailing slash. The test at 74 builds an absolute page name by
    // appending a page to it.
    const std::string dir = scratch.path("Garden/");
    scratch.write("Garden/roses.html", "r");
    scratch.write("Garden/sub/tulips red.html", "t");
    // Garden.cab lies beside the folder, not in it. It exists, so "../Garden.cab" fails only
    // because it leaves the folder.
    scratch.write("Garden.cab", "outside");
    // pageToOpen keeps a stored page only if it names an existing file inside the folder. A
    // missing file, an empty name, a folder ("sub"), or any ".." step falls back to the given
    // default. That includes "sub/../roses.html", which lands back on an existing page.
    const struct {
        const char* kept;
        const char* open;
    } cases[] = {{"roses.html", "roses.html"},
                 {"sub/tulips red.html", "sub/tulips red.html"},
                 {"gone.html", "index.html"},
                 {"", "index.html"},
                 {"sub", "index.html"},
                 {"../Garden.cab", "index.html"},
                 {"sub/../roses.html", "index.html"},
                 {"..", "index.html"}};
    for (const auto& c : cases)
        EXPECT_EQ(pageToOpen(dir, c.kept, "index.html"), c.open) << c.kept;
    // An absolute name is refused even when it points at a page that exists inside the folder.
    EXPECT_EQ(pageToOpen(dir, dir + "roses.html", "index.html"), "index.html") << "an absolute name";
}

} // namespace
