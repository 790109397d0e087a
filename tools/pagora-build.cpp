// pagora-build: compiles a Pagora project into its book without the
// workbench. It reads the project file, lists the rows as the workbench does
// and calls the same book::compile as the workbench's Compile command.
//
//   pagora-build PROJECT.hbp
//
// Exit status: 0 the book was written; 1 the build failed (the workbench's
// message is printed on standard error); 2 wrong use.
#include "bookformat/bookformat.h"
#include "components/bookbuild/BookBuilder.h"
#include "components/cabfiles/cabfiles.h"
#include "components/project/ProjectFile.h"
#include "platform/files/files.h"
#include "components/roworder/RowOrder.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    out << "Usage: pagora-build PROJECT.hbp\n"
           "\n"
           "Compiles a Pagora project into its book, exactly as the workbench's\n"
           "Compile command does: the settings file (PROJECT.ini) and every file the\n"
           "project lists are packed into a cabinet, and the book PROJECT.exe is\n"
           "written beside the project as stub.bin followed by that cabinet.\n"
           "An existing book is replaced only once the new one is complete, and a\n"
           "failed build leaves it as it was; a project that lists no files\n"
           "deletes it.\n"
           "\n"
           "stub.bin is taken from the folder of this program.\n"
           "\n"
           "Prints the book's path and size on success. On failure prints the\n"
           "message the workbench would show.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Exit status: 0 the book was written, 1 the build failed or the project\n"
           "lists no files, 2 wrong use.\n";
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

int build(const std::string& projectArg)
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
    book::RowOrder(book::rowCollationLocale()).sort(rows);
    for (std::string& row : rows)
        row = files::absolutePath(row);

    const std::string stubPath = files::programFolder() + "stub.bin";
    // compile() builds the cabinet under this name in a private folder of
    // its own, so builds running at the same time never share it.
    ProgressLine progress(isatty(STDERR_FILENO) != 0);
    const book::CompileResult result =
        book::compile(projectFile, rows, stubPath, files::tempPath() + "temp.cab",
                      [&](std::size_t done, std::size_t total) { progress.update(done, total); });
    progress.clear();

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
    std::cerr << projectArg << ": the project lists no files; no book was written\n";
    return kExitFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // System error texts in the user's language.
    std::setlocale(LC_ALL, "");

    std::vector<std::string> operands;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "pagora-build: unknown option " << arg << "\n"
                      << "Try 'pagora-build --help'.\n";
            return kExitUsage;
        }
        operands.push_back(arg);
    }
    if (operands.size() != 1) {
        std::cerr << "pagora-build: expects one project file\n"
                  << "Usage: pagora-build PROJECT.hbp\n";
        return kExitUsage;
    }

    // The cabinet writer's "Error" box becomes a line on standard error.
    cabfiles::setSystemErrorHook([](const std::string& text, const std::string& title) {
        std::cerr << title << ": " << text << "\n";
    });

    try {
        return build(operands[0]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitFailed;
    }
}
