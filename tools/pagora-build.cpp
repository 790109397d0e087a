// pagora-build: compiles a Pagora project into its book without the
// workbench. It reads the project file, lists the rows as the workbench does
// and calls the same book::compile as the workbench's Compile command. With
// --site it makes the book of a whole folder with no project file: every
// file below the folder, kept in its folders, and a settings file written
// from the options.
//
//   pagora-build PROJECT.hbp
//   pagora-build --site DIR [-o BOOK] [--main PAGE] [--caption TEXT] ...
//
// Exit status: 0 the book was written; 1 the build failed (the workbench's
// message is printed on standard error); 2 wrong use.
#include "bookformat/bookformat.h"
#include "components/bookbuild/BookBuilder.h"
#include "components/bookcheck/BookCheck.h"
#include "components/cabfiles/cabfiles.h"
#include "components/project/ProjectFile.h"
#include "components/roworder/RowOrder.h"
#include "components/site/Site.h"
#include "platform/files/PrivateTempFolder.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef PAGORA_VERSION
#define PAGORA_VERSION "unknown"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void printHelp(std::ostream& out)
{
    out << "Usage: pagora-build [--strict] [-q] [--notes] [--no-check] PROJECT.hbp\n"
           "       pagora-build [--strict] [-q] [--notes] [--no-check]\n"
           "                    --site DIR [-o BOOK] [--main PAGE] [--caption TEXT]\n"
           "                    [--title TEXT] [--author TEXT] [--width N] [--height N]\n"
           "\n"
           "Compiles a Pagora project into its book, exactly as the workbench's\n"
           "Compile command does: the settings file (PROJECT.ini) and every file the\n"
           "project lists are packed into a cabinet, and the book PROJECT.exe is\n"
           "written beside the project as stub.bin followed by that cabinet.\n"
           "An existing book is replaced only once the new one is complete, and a\n"
           "failed build leaves it as it was; a project that lists no files\n"
           "deletes it. A project with a site folder keeps that folder's tree.\n"
           "\n"
           "With --site, makes the book of the web site in DIR without a project\n"
           "file: every file below DIR, of every type, under its path relative to\n"
           "DIR (hidden folders are left out), so that links between the site's\n"
           "folders keep working. The book's settings come from the options below,\n"
           "with the Options dialog's defaults.\n"
           "\n"
           "stub.bin is taken from the folder of this program.\n"
           "\n"
           "Prints the book's path and size on success. On failure prints the\n"
           "message the workbench would show, and the file it concerns.\n"
           "\n"
           "Before the book is written, the book check looks for what will not work\n"
           "in it: links and resources that lead to no file of the book, links that\n"
           "match a file only when letter case is ignored, two files stored under one\n"
           "name, a start page the book does not hold, #fragments that name nothing.\n"
           "Each is printed on standard error as \"path:line: warning: ...\". Pages\n"
           "that no link reaches from the start page are counted as notes.\n"
           "\n"
           "Options:\n"
           "  --strict         a warning fails the build: no book is written, and an\n"
           "                   earlier book stays as it was\n"
           "  -q, --quiet      print errors only: no warnings, notes or summary\n"
           "  --notes          print the notes too\n"
           "  --no-check       skip the book check\n"
           "  --site DIR       make the book of the site in DIR\n"
           "  -o BOOK          the book to write (default: DIR's name + .exe in the\n"
           "                   current folder)\n"
           "  --main PAGE      the start page, as a path below DIR (default: index.html\n"
           "                   or index.htm at DIR's top)\n"
           "  --caption TEXT   the reader window's caption until the first page shows\n"
           "  --title TEXT     the book's title\n"
           "  --author TEXT    the book's author\n"
           "  --width N        the reader window's width (default 480)\n"
           "  --height N       the reader window's height (default 640)\n"
           "  -h, --help       show this help and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "Exit status: 0 the book was written (whatever the check found), 1 the\n"
           "build failed, the project lists no files, or --strict and a warning,\n"
           "2 wrong use.\n";
}

// "files done of total" on one terminal line, for builds that take a while.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled), start_(Clock::now()) {}
    ~ProgressLine() { clear(); }

    void update(std::size_t done, std::size_t total)
    {
        if (!enabled_)
            return;
        const auto now = Clock::now();
        // Quick builds show nothing; longer ones refresh a few times a second.
        if (now - start_ < std::chrono::milliseconds(500))
            return;
        if (shown_ && done != total && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rCompressing: %zu of %zu files", done, total);
        std::fflush(stderr);
    }

    void clear()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

// Prints the outcome of a build; returns the exit status.
int report(const book::CompileResult& result, const std::string& what)
{
    switch (result.status) {
    case book::CompileResult::Status::Created:
        std::cout << result.outputFile << ": " << result.size << " bytes\n";
        return kExitOk;
    case book::CompileResult::Status::LibraryUnavailable:
        std::cerr << book::kUnableToCreateCab << "\n";
        return kExitFailed;
    case book::CompileResult::Status::EmptyList:
        break;
    }
    std::cerr << what << ": no files to store; no book was written\n";
    return kExitFailed;
}

std::string stubPath()
{
    return files::programFolder() + "stub.bin";
}

// What the book check does in this run.
struct CheckOptions {
    bool run = true;     // --no-check turns it off
    bool strict = false; // a warning fails the build: no book is written
    bool quiet = false;  // errors only: no warnings, notes or summary
    bool notes = false;  // notes are printed too, not only counted
};

// The book check of one build, on what the book will hold. It runs on a
// thread of its own while the book is compressed (the two take about as long
// as one), and its findings are printed on standard error as "path:line:
// warning: ..." once the book is written. With --strict the book waits for
// it instead: a warning stops the build before anything is written, and an
// earlier book stays as it was. settingsShown stands for the settings file in
// the findings (a --site book's settings file lies in a temporary folder).
class CheckRun {
public:
    CheckRun(const CheckOptions& options, const std::vector<std::string>& rows, const std::string& siteFolder,
             const std::string& settingsFile, std::string settingsShown)
        : options_(options), settingsFile_(settingsFile), settingsShown_(std::move(settingsShown))
    {
        if (options_.run)
            findings_ = std::async(std::launch::async, [input = bookcheck::inputFor(rows, siteFolder, settingsFile)] {
                return bookcheck::checkBook(input);
            });
    }

    // Whether the book may be written: with --strict the findings are
    // printed here, and a warning says no.
    bool allowsBuild()
    {
        if (!options_.strict || !findings_.valid())
            return true;
        const std::size_t warnings = print();
        if (warnings > 0)
            std::cerr << "pagora-build: --strict: no book was written\n";
        return warnings == 0;
    }

    // Prints the findings (once) and returns how many are warnings.
    std::size_t print()
    {
        if (!findings_.valid())
            return 0;
        std::vector<bookcheck::Finding> findings = findings_.get();
        const std::size_t warnings = bookcheck::warningCount(findings);
        const std::size_t notes = findings.size() - warnings;
        if (options_.quiet)
            return warnings;
        for (bookcheck::Finding& finding : findings) {
            if (finding.severity == bookcheck::Severity::Note && !options_.notes)
                continue;
            if (finding.path == settingsFile_)
                finding.path = settingsShown_;
            std::cerr << bookcheck::formatFinding(finding) << "\n";
        }
        if (warnings + notes > 0)
            std::cerr << "pagora-build: " << warnings << (warnings == 1 ? " warning, " : " warnings, ") << notes
                      << (notes == 1 ? " note" : " notes")
                      << (notes > 0 && !options_.notes ? " (--notes shows them)" : "") << "\n";
        return warnings;
    }

private:
    CheckOptions options_;
    std::string settingsFile_;
    std::string settingsShown_;
    std::future<std::vector<bookcheck::Finding>> findings_;
};

int build(const std::string& projectArg, const CheckOptions& checks)
{
    // Paths in the project that are relative are taken against the current
    // folder, as the workbench does; fix them before leaving that folder.
    const std::string projectFile = files::absolutePath(projectArg);
    if (!files::fileExists(projectFile)) {
        std::cerr << files::kCannotOpenFile << projectArg << "\n";
        return kExitFailed;
    }
    // The rows are ordered as the workbench's list orders them, by the paths
    // as the project holds them; only then are relative ones made absolute.
    // A row the project file cannot really hold (a NUL or CR in its path)
    // would put one file's bytes under another name: no book is made.
    std::vector<std::string> rows;
    std::vector<std::string> refused;
    for (const project::Row& row : project::readProject(projectFile, &refused))
        rows.push_back(row.path);
    if (!refused.empty()) {
        std::cerr << projectArg << ": " << project::unstorableMessage(project::kLeftOut, refused)
                  << "\nNo book was written.\n";
        return kExitFailed;
    }
    book::sortRowPaths(rows);
    for (std::string& row : rows)
        row = files::absolutePath(row);

    const std::string siteFolder = project::readSiteFolder(projectFile);
    const std::string settingsFile = book::settingsPathFor(projectFile);
    CheckOptions projectChecks = checks;
    projectChecks.run = checks.run && !rows.empty();
    CheckRun check(projectChecks, rows, siteFolder, settingsFile, settingsFile);
    if (!check.allowsBuild())
        return kExitFailed;

    // compile() builds the cabinet under this name in a private folder of
    // its own, so builds running at the same time never share it.
    ProgressLine progress(isatty(STDERR_FILENO) != 0);
    const book::CompileResult result = book::compile(
        projectFile, rows, stubPath(), files::tempPath() + "temp.cab",
        [&](std::size_t done, std::size_t total) { progress.update(done, total); }, siteFolder);
    progress.clear();
    if (result.status == book::CompileResult::Status::EmptyList) {
        std::cerr << projectArg << ": the project lists no files; no book was written\n";
        return kExitFailed;
    }
    check.print();
    return report(result, projectArg);
}

// What --site and its companions ask for.
struct SiteRequest {
    std::string dir;
    std::string book;
    std::string mainPage;
    book::DialogSettings settings;
    bool mainGiven = false;
};

int buildSite(const SiteRequest& request, const CheckOptions& checks)
{
    if (!files::directoryExists(request.dir)) {
        std::cerr << "pagora-build: " << request.dir << ": no such folder\n";
        return kExitFailed;
    }
    const std::string siteFolder = site::normalPath(request.dir);
    const std::string bookPath =
        files::absolutePath(request.book.empty() ? files::fileNamePart(siteFolder) + ".exe" : request.book);

    book::DialogSettings settings = request.settings;
    settings.MainPage = request.mainGiven ? request.mainPage : site::startPageOf(siteFolder);
    if (settings.MainPage.empty()) {
        std::cerr << "pagora-build: " << request.dir
                  << " has no index.html or index.htm at its top; name the start page with --main PAGE\n";
        return kExitFailed;
    }
    if (!files::fileExists(siteFolder + "/" + settings.MainPage)) {
        std::cerr << "pagora-build: the start page " << settings.MainPage << " is not in " << request.dir << "\n";
        return kExitFailed;
    }

    // Every file of the site but the book itself (and a half-written one of
    // an earlier run), in the order the workbench's list would show them.
    std::vector<std::string> rows;
    const std::string bookFolder = files::folderPart(bookPath);
    const std::string hiddenBook = "." + files::fileNamePart(bookPath) + ".";
    const std::string bookNormal = site::normalPath(bookPath);
    for (const std::string& path : site::filesUnder(siteFolder)) {
        const std::string name = files::fileNamePart(path);
        if (site::normalPath(path) == bookNormal ||
            (files::folderPart(path) == bookFolder && name.rfind(hiddenBook, 0) == 0))
            continue;
        rows.push_back(path);
    }
    book::sortRowPaths(rows);

    // The settings file, written as the Options dialog writes it, under the
    // name the reader looks for: the book's base name with ".ini".
    const files::PrivateTempFolder settingsFolder("pagora-site-");
    const std::string settingsFile =
        settingsFolder.path() + files::replaceExtension(files::fileNamePart(bookPath), ".ini");
    book::writeDialogSettings(settingsFile, settings);
    CheckRun check(checks, rows, siteFolder, settingsFile, files::replaceExtension(bookPath, ".ini") + " (settings)");
    if (!check.allowsBuild())
        return kExitFailed;

    ProgressLine progress(isatty(STDERR_FILENO) != 0);
    const book::CompileResult result =
        book::compileBook({bookPath, settingsFile, rows, siteFolder}, stubPath(), files::tempPath() + "temp.cab",
                          [&](std::size_t done, std::size_t total) { progress.update(done, total); });
    progress.clear();
    check.print();
    return report(result, request.dir);
}

// A whole number for --width and --height: decimal digits, with a sign.
bool readWholeNumber(const std::string& text, std::int32_t& value)
{
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(n);
    return true;
}

} // namespace

int usage(const std::string& problem)
{
    std::cerr << "pagora-build: " << problem << "\n"
              << "Try 'pagora-build --help'.\n";
    return kExitUsage;
}

int main(int argc, char** argv)
{
    // System error texts in the user's language.
    std::setlocale(LC_ALL, "");

    std::vector<std::string> operands;
    CheckOptions checks;
    SiteRequest site;
    bool siteGiven = false;
    bool siteOptionGiven = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!endOfOptions && (arg == "-h" || arg == "--help")) {
            printHelp(std::cout);
            return kExitOk;
        }
        if (!endOfOptions && arg == "--version") {
            std::cout << "pagora-build " << PAGORA_VERSION << "\n";
            return kExitOk;
        }
        if (!endOfOptions && arg == "--") {
            endOfOptions = true;
            continue;
        }
        if (!endOfOptions &&
            (arg == "--strict" || arg == "-q" || arg == "--quiet" || arg == "--notes" || arg == "--no-check")) {
            if (arg == "--strict")
                checks.strict = true;
            else if (arg == "--notes")
                checks.notes = true;
            else if (arg == "--no-check")
                checks.run = false;
            else
                checks.quiet = true;
            continue;
        }
        if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        // The options that take a value: "--name VALUE" or "--name=VALUE".
        std::string value;
        const std::size_t equals = arg.find('=');
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        static const char* const valued[] = {"--site",  "-o",       "--main",  "--caption",
                                             "--title", "--author", "--width", "--height"};
        if (std::find(std::begin(valued), std::end(valued), arg) == std::end(valued))
            return usage("unknown option " + std::string(argv[i]));
        if (!inlineValue) {
            if (i + 1 >= argc)
                return usage("option " + arg + " needs a value");
            value = argv[++i];
        }
        if (arg == "--site") {
            site.dir = value;
            siteGiven = true;
            continue;
        }
        siteOptionGiven = true;
        if (arg == "-o") {
            site.book = value;
        } else if (arg == "--main") {
            site.mainPage = value;
            site.mainGiven = true;
        } else if (arg == "--caption") {
            site.settings.Caption = value;
        } else if (arg == "--title") {
            site.settings.BookTitle = value;
        } else if (arg == "--author") {
            site.settings.BookAuthor = value;
        } else if (!readWholeNumber(value, arg == "--width" ? site.settings.FormWidth : site.settings.FormHeight)) {
            return usage(arg + " expects a whole number, not " + value);
        }
    }
    if (siteGiven ? !operands.empty() : operands.size() != 1) {
        std::cerr << "pagora-build: expects one project file, or --site DIR\n"
                  << "Usage: pagora-build PROJECT.hbp\n"
                  << "       pagora-build --site DIR [-o BOOK] [--main PAGE] ...\n";
        return kExitUsage;
    }
    if (!siteGiven && siteOptionGiven)
        return usage("-o, --main, --caption, --title, --author, --width and --height go with --site; "
                     "a project's book and settings are its own");
    if (siteGiven && site.dir.empty())
        return usage("--site needs a folder");

    // The cabinet writer's "Error" box becomes a line on standard error.
    cabfiles::systemErrorHook().set(
        [](const std::string& text, const std::string& title) { std::cerr << title << ": " << text << "\n"; });

    try {
        if (checks.strict && !checks.run)
            return usage("--strict needs the check that --no-check turns off");
        return siteGiven ? buildSite(site, checks) : build(operands[0], checks);
    } catch (const cabfiles::ECABFileError& e) {
        // The workbench shows the writer's fixed message; here the file it
        // concerns is named too.
        std::cerr << e.what();
        if (!e.File().empty())
            std::cerr << ": " << e.File();
        std::cerr << "\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitFailed;
    }
}
