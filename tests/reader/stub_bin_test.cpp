// stub.bin, as the build writes it beside the programs: exactly ArchiveOffset
// bytes, an ELF program at the front and zero bytes after the program image.
#include "bookformat/bookformat.h"
#include "tests/common/Scratch.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <cstring>

using testing_support::binaryDir;
using testing_support::readFile;

TEST(StubBin, IsExactlyArchiveOffsetBytesOfStrippedProgramAndZeroPadding)
{
    const std::string bytes = readFile(binaryDir() + "/bin/stub.bin");
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), book::ArchiveOffset);
    ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_TRUE(header.e_type == ET_EXEC || header.e_type == ET_DYN);

    // The program image ends with its section headers; everything after is padding.
    const std::size_t imageEnd = header.e_shoff + std::size_t(header.e_shnum) * header.e_shentsize;
    ASSERT_LE(imageEnd, bytes.size());
    EXPECT_EQ(bytes.find_first_not_of('\0', imageEnd), std::string::npos);

    // Stripped: no symbol table among the sections.
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, bytes.data() + header.e_shoff + std::size_t(i) * header.e_shentsize, sizeof section);
        EXPECT_NE(section.sh_type, SHT_SYMTAB) << "section " << i;
    }
}
