/*
 * Builds test books on disk. writeCabinet stages the files in a fresh folder under /tmp and runs
 * gcab there to pack them. writeBook pads the front part to book::ArchiveOffset, appends that
 * cabinet, writes the result as a runnable file and returns its bytes. settingsText and titledPage
 * make content for those files, and writeBytes is the file writer they share, which creates
 * missing folders.
 */
#include "tests/common/BookMaker.h"

#include "bookformat/bookformat.h"
#include "tests/common/Scratch.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

void writeBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string settingsText(const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string text = "[Options]\r\n";
    for (const auto& [key, value] : keys)
        text += key + "=" + value + "\r\n";
    return text;
}

std::string titledPage(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body><p>" + title + "</p></body></html>";
}

void writeCabinet(const std::string& cabPath, const std::vector<BookFile>& files)
{
    fs::create_directories(fs::path(cabPath).parent_path());
    char pattern[] = "/tmp/pagora-cab-XXXXXX";
    const std::string dir = std::string(mkdtemp(pattern)) + "/";
    // gcab runs from inside the staging folder, so the stored names are the bare names given
    // rather than paths.
    std::string command = "cd " + shellQuote(dir) + " && gcab -c -z " + shellQuote(cabPath);
    for (const BookFile& f : files) {
        writeBytes(dir + f.name, f.bytes);
        command += " " + shellQuote(f.name);
    }
    std::string output;
    const int rc = run(command, &output);
    // The staging folder is removed before the exit code is checked, so a failed gcab leaves no
    // staging files behind.
    fs::remove_all(dir);
    if (rc != 0)
        throw std::runtime_error("gcab failed: " + output);
}

std::string writeBook(const std::string& bookPath, std::string front, const std::vector<BookFile>& files)
{
    // Padding a shorter front keeps the cabinet at ArchiveOffset; a longer front is kept whole and
    // moves the cabinet later.
    if (front.size() < static_cast<std::size_t>(book::ArchiveOffset))
        front.resize(static_cast<std::size_t>(book::ArchiveOffset), '\0');
    const std::string cab = bookPath + ".parts.cab";
    writeCabinet(cab, files);
    const std::string bytes = front + readFile(cab);
    fs::remove(cab);
    writeBytes(bookPath, bytes);
    // The owner gets read, write and execute, while group and others get read and execute, so the
    // book can be run like a program.
    fs::permissions(bookPath, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    return bytes;
}

} // namespace testing_support
