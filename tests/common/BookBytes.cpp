/*
 * Checks a compiled book's bytes without using the book code. bookEntryNames parses the cabinet
 * that starts at book::ArchiveOffset and lists its stored names. bookFault checks that the bytes
 * are the stub followed by exactly one cabinet, writes that cabinet to a scratch file, and has
 * cabextract -t test it.
 */
#include "tests/common/BookBytes.h"

#include "bookformat/bookformat.h"
#include "tests/common/Scratch.h"
#include "tests/common/cabkit.h"

#include <fstream>

namespace testing_support {

std::vector<std::string> bookEntryNames(const std::string& bytes)
{
    std::vector<std::string> names;
    for (const cabkit::FileEntry& e : cabkit::parse(bytes.substr(static_cast<std::size_t>(book::ArchiveOffset))).files)
        names.push_back(e.name);
    return names;
}

std::string bookFault(const std::string& bytes, const std::string& stub, const std::string& scratchCab)
{
    if (bytes.empty())
        return "no book";
    // The 12 covers the cabinet header up to and including the four size bytes read below.
    if (bytes.size() < stub.size() + 12 || bytes.compare(0, stub.size(), stub) != 0)
        return "the stub is not whole";
    // CFHEADER.cbCabinet, little-endian at offset 8 of the cabinet.
    const auto* size = reinterpret_cast<const unsigned char*>(bytes.data() + stub.size() + 8);
    // The top byte is widened to size_t before its shift, so bit 31 does not shift into an int's
    // sign bit.
    const std::size_t cbCabinet = size[0] | size[1] << 8 | size[2] << 16 | static_cast<std::size_t>(size[3]) << 24;
    if (bytes.size() != stub.size() + cbCabinet)
        return "the book is " + std::to_string(bytes.size()) + " bytes, its cabinet says " +
               std::to_string(stub.size() + cbCabinet);
    std::ofstream(scratchCab, std::ios::binary | std::ios::trunc) << bytes.substr(stub.size());
    std::string out;
    if (run("cabextract -t " + shellQuote(scratchCab), &out) != 0)
        return "cabextract -t: " + out;
    return "";
}

} // namespace testing_support
