// libFuzzer target for the book check: the input's bytes are a page and a
// style sheet of a tiny book. They are written into a private scratch folder
// as the start page index.html, as d/page.html and as d/style.css, beside a
// page with ids (a.html) and a picture, and the book is checked twice, kept
// in folders and flat. Besides a crash, a leak or a sanitizer's report, a
// broken property aborts, so libFuzzer keeps the input:
//  - every finding is in one of the book's files (or the settings file,
//    for the start page), with its name in the book;
//  - a line is never past the last line of its file, and only findings
//    about a whole file have none;
//  - the findings come in the promised order (by file in the book's order,
//    then by line, then the book-wide ones, then the notes);
//  - checking again gives the same findings.
#include "components/bookcheck/BookCheck.h"
#include "components/site/Site.h"
#include "tests/fuzz/FuzzScratch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bookcheck::Finding;
using bookcheck::Kind;

[[noreturn]] void fail(const std::string& what)
{
    fuzzing::fail("bookcheck_fuzz", what);
}

const std::string& scratchFolder()
{
    return fuzzing::scratchFolder("bookcheck_fuzz");
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        fail("cannot write " + path);
}

// The most lines a file of these bytes can have, however it is decoded:
// every LF and CR byte may end one.
int mostLines(const std::string& bytes)
{
    int lines = 1;
    for (const char c : bytes)
        if (c == '\n' || c == '\r')
            ++lines;
    return lines;
}

bool bookWide(Kind k)
{
    return k == Kind::NameClash || k == Kind::MissingStartPage;
}

void checkFindings(const bookcheck::Input& input, const std::vector<Finding>& findings, const std::string& bytes)
{
    const int lines = mostLines(bytes);
    std::size_t lastFile = 0;
    int lastLine = 0;
    int stage = 0; // 0 files' findings, 1 book-wide ones, 2 notes
    for (const Finding& f : findings) {
        const std::string shown = bookcheck::formatFinding(f);
        if (f.kind == Kind::MissingStartPage) {
            if (f.path != input.settingsPath || !f.page.empty() || f.line != 0)
                fail("a start page finding outside the settings file: " + shown);
            stage = std::max(stage, 1);
            continue;
        }
        std::size_t file = 0;
        while (file < input.files.size() && input.files[file].path != f.path)
            ++file;
        if (file == input.files.size())
            fail("a finding in no file of the book: " + shown);
        if (f.page != input.files[file].name)
            fail("a finding names its page \"" + f.page + "\": " + shown);
        const int stageOf = f.kind == Kind::Unreached ? 2 : bookWide(f.kind) ? 1 : 0;
        if (stageOf < stage)
            fail("a finding out of order: " + shown);
        if (stageOf == 0 && stage == 0 && (file < lastFile || (file == lastFile && f.line < lastLine)))
            fail("a finding before the one it follows: " + shown);
        stage = stageOf;
        lastFile = file;
        lastLine = f.line;
        if (f.line < 0 || f.line > lines)
            fail("line " + std::to_string(f.line) + " in a file of " + std::to_string(lines) +
                 " lines at most: " + shown);
        const bool wholeFile = f.kind == Kind::NameClash || f.kind == Kind::Unreached || f.address.empty();
        if (!wholeFile && f.line == 0)
            fail("a finding about an address without a line: " + shown);
        if (f.message.empty() || f.message.find('\n') != std::string::npos)
            fail("a message that is not one line: " + shown);
    }
}

void checkBook(const bookcheck::Input& input, const std::string& bytes)
{
    const std::vector<Finding> findings = bookcheck::checkBook(input);
    checkFindings(input, findings, bytes);
    const std::vector<Finding> again = bookcheck::checkBook(input);
    if (again.size() != findings.size())
        fail("a second check gives " + std::to_string(again.size()) + " findings, the first " +
             std::to_string(findings.size()));
    for (std::size_t k = 0; k < again.size(); ++k)
        if (bookcheck::formatFinding(again[k]) != bookcheck::formatFinding(findings[k]) ||
            again[k].address != findings[k].address)
            fail("a second check differs: " + bookcheck::formatFinding(again[k]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string site = scratchFolder() + "/site";
    std::error_code ec;
    fs::remove_all(site, ec);
    writeBytes(site + "/index.html", bytes);
    writeBytes(site + "/a.html", "<h1 id=\"s\">S</h1><a name=\"n\"></a><a href=\"index.html\">back</a>");
    writeBytes(site + "/d/page.html", bytes);
    writeBytes(site + "/d/style.css", bytes);
    writeBytes(site + "/d/p.png", "");
    const std::string settings = scratchFolder() + "/book.ini";
    writeBytes(settings, "[Options]\nMainPage=index.html\n");

    const std::vector<std::string> rows = site::filesUnder(site);
    checkBook(bookcheck::inputFor(rows, site, settings), bytes);
    checkBook(bookcheck::inputFor(rows, "", settings), bytes);
    return 0;
}
