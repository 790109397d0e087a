// stub.bin, as the build writes it beside the programs: exactly ArchiveOffset
// bytes, an ELF program without section headers at the front and zero bytes
// after the program image.
#include "bookformat/bookformat.h"
#include "tests/common/Scratch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>

using testing_support::binaryDir;
using testing_support::readFile;
using testing_support::run;
using testing_support::Scratch;
using testing_support::shellQuote;

namespace {
// Runs the build step that writes stub.bin, for a given size limit.
int writeStubBin(const std::string& output, long size, std::string* said)
{
    return run(std::string(PAGORA_CMAKE) + " -DSTRIP=" + shellQuote(PAGORA_STRIP) +
                   " -DDROP_SECTION_HEADERS=" + shellQuote(PAGORA_DROP_SECTION_HEADERS) +
                   " -DINPUT=" + shellQuote(PAGORA_STUB_PROGRAM) + " -DOUTPUT=" + shellQuote(output) +
                   " -DSIZE=" + std::to_string(size) + " -P " + shellQuote(PAGORA_STUB_BIN_SCRIPT),
               said);
}
// Where an ELF program's image ends: after the last thing its program
// headers name. Fails the test when they lie outside bytes.
std::size_t imageSize(const std::string& bytes)
{
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const std::size_t table = header.e_phoff + std::size_t(header.e_phnum) * sizeof(Elf64_Phdr);
    EXPECT_EQ(header.e_phentsize, sizeof(Elf64_Phdr));
    EXPECT_LE(table, bytes.size());
    if (header.e_phentsize != sizeof(Elf64_Phdr) || table > bytes.size())
        return bytes.size() + 1;
    std::size_t end = table;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + std::size_t(i) * sizeof segment, sizeof segment);
        end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}
} // namespace

TEST(StubBin, IsExactlyArchiveOffsetBytesOfStrippedProgramAndZeroPadding)
{
    const std::string bytes = readFile(binaryDir() + "/bin/stub.bin");
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), book::ArchiveOffset);
    ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_TRUE(header.e_type == ET_EXEC || header.e_type == ET_DYN);

    // Stripped down to what the loader reads: no section headers (so no
    // symbol table either), and nothing but padding after the last segment.
    EXPECT_EQ(header.e_shoff, 0u);
    EXPECT_EQ(header.e_shnum, 0);
    const std::size_t imageEnd = imageSize(bytes);
    ASSERT_LE(imageEnd, bytes.size());
    EXPECT_EQ(bytes.find_first_not_of('\0', imageEnd), std::string::npos);

    // Up to there, byte for byte the stripped reader but for the ELF header;
    // what was cut lay after its segments.
    Scratch scratch;
    const std::string strippedPath = scratch.path("stub.stripped");
    ASSERT_EQ(run(std::string(PAGORA_STRIP) + " --strip-all -o " + shellQuote(strippedPath) + " " +
                  shellQuote(PAGORA_STUB_PROGRAM)),
              0);
    const std::string stripped = readFile(strippedPath);
    ASSERT_GT(stripped.size(), imageEnd);
    EXPECT_EQ(imageSize(stripped), imageEnd);
    EXPECT_TRUE(
        bytes.compare(sizeof header, imageEnd - sizeof header, stripped, sizeof header, imageEnd - sizeof header) == 0);
}

TEST(StubBinStep, FailsNamingBothSizesWhenTheReaderDoesNotFit)
{
    Scratch scratch;
    const std::string stub = readFile(binaryDir() + "/bin/stub.bin");
    const std::size_t image = imageSize(stub);
    const std::string output = scratch.path("bin/stub.bin");
    std::string said;
    EXPECT_NE(writeStubBin(output, 4096, &said), 0);
    // CMake wraps its message over lines.
    std::string flat;
    for (char c : said)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !flat.empty() && flat.back() == ' '))
            flat += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    said = flat;
    EXPECT_NE(said.find("the stripped reader is " + std::to_string(image) +
                        " bytes, larger than the archive offset of 4096 bytes"),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::ifstream(output).good());

    // With room to spare it pads to the size asked for.
    ASSERT_EQ(writeStubBin(output, 400000, &said), 0) << said;
    const std::string padded = readFile(output);
    EXPECT_EQ(padded.size(), 400000u);
    EXPECT_EQ(padded.substr(0, image), stub.substr(0, image));
    EXPECT_EQ(padded.find_first_not_of('\0', image), std::string::npos);
}
