#include "components/bookfiles/PrintFile.h"

#include "platform/files/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bookfiles {

std::string pdfFileName(const std::string& title)
{
    if (title.empty())
        return "print.pdf";
    std::string name = title;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c))
            c = '_';
    // 255 bytes with ".pdf"; a cut never leaves half a character.
    if (name.size() > 251) {
        std::size_t end = 251;
        while ((static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
    }
    return name + ".pdf";
}

std::string pdfDialogName(const std::string& title)
{
    std::string name = pdfFileName(title);
    if (title.find('.') == std::string::npos && name.compare(0, name.size() - 4, title) == 0)
        name = title;
    return name;
}

bool setPdfTitle(const std::string& path, std::u16string_view title)
{
    std::string pdf;
    if (!files::readRegularFile(path, &pdf))
        return false;
    constexpr std::size_t none = std::string::npos;
    // The last cross-reference table's place, and the trailer before it.
    const std::size_t start = pdf.rfind("startxref");
    const std::size_t trailer = start == none ? none : pdf.rfind("trailer", start);
    if (trailer == none)
        return false;
    const std::size_t open = pdf.find("<<", trailer), close = pdf.rfind(">>", start);
    const std::size_t info = pdf.find("/Info", trailer);
    // A trailer that already names an earlier table (/Prev) is not the
    // engine's: left alone.
    if (open == none || close == none || open > close || info > close || pdf.find("/Prev", trailer) < close)
        return false;
    const char* text = pdf.c_str(); // ends in NUL: every number read stops there
    char* end;
    const unsigned long table = std::strtoul(text + start + 9, nullptr, 10);
    const unsigned long object = std::strtoul(text + info + 5, &end, 10);
    const unsigned long generation = std::strtoul(end, nullptr, 10);
    if (table >= pdf.size() || pdf.compare(table, 4, "xref") != 0)
        return false;

    // The information dictionary's place: the table holds sections of a
    // line "first count" followed by count entries of 20 bytes each.
    std::size_t place = none;
    const char* at = text + table + 4;
    for (;;) {
        const unsigned long first = std::strtoul(at, &end, 10);
        if (end == at)
            break; // "trailer"
        const unsigned long count = std::strtoul(end, &end, 10);
        at = end;
        while (*at == '\r' || *at == '\n' || *at == ' ')
            ++at;
        if (count > (pdf.size() - static_cast<std::size_t>(at - text)) / 20)
            return false;
        if (object >= first && object - first < count)
            place = std::strtoul(at + 20 * (object - first), nullptr, 10);
        at += 20 * count;
    }
    const std::size_t dict = place < pdf.size() ? pdf.find("<<", place) : none;
    const std::size_t dictEnd = dict == none ? none : pdf.find(">>", dict);
    if (dictEnd == none || pdf.find("/Title", dict) < dictEnd)
        return false;

    // The dictionary again under its own number with the title first (a
    // text string: UTF-16 with its byte order mark, in hex), then a table of
    // that one object and a trailer that leads on to the old table.
    char line[96];
    std::string update;
    std::snprintf(line, sizeof line, "\n%lu %lu obj\n<</Title <FEFF", object, generation);
    update += line;
    for (char16_t unit : title) {
        std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(unit));
        update += line;
    }
    update += '>';
    update.append(pdf, dict + 2, dictEnd - dict - 2);
    update += ">>\nendobj\n";
    std::snprintf(line, sizeof line, "xref\n%lu 1\n%010zu %05lu n \ntrailer\n<<", object, pdf.size() + 1, generation);
    const std::size_t updateTable = pdf.size() + update.size();
    update += line;
    update.append(pdf, open + 2, close - open - 2);
    std::snprintf(line, sizeof line, "\n/Prev %lu>>\nstartxref\n%zu\n%%%%EOF\n", table, updateTable);
    update += line;

    const int fd = files::openRegular(path, O_WRONLY | O_APPEND);
    if (fd < 0)
        return false;
    const bool written = files::writeAllFd(fd, update.data(), update.size());
    return ::close(fd) == 0 && written;
}

} // namespace bookfiles
