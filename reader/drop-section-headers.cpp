// drop-section-headers FILE: rewrites a stripped 64-bit ELF program without
// its section header table, the section names and the sections no segment
// loads (.comment), which are all at the end of the file. The loader reads
// only the program headers, so the program runs as before; every book
// carries the reader, and the table alone is about 2 KB of it.
//
// Exits 0 when done, 1 when FILE is not a whole 64-bit ELF program of this
// machine's byte order or cannot be read or written (FILE is then unchanged
// or, if writing failed midway, to be made again), 2 on a wrong command line.
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int fail(const std::string& file, const char* why)
{
    std::fprintf(stderr, "drop-section-headers: %s: %s\n", file.c_str(), why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drop-section-headers FILE\n");
        return 2;
    }
    const std::string file = argv[1];
    std::string bytes;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return fail(file, "cannot be read");
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return fail(file, "cannot be read");
    } catch (const std::exception&) { // a folder, for one
        return fail(file, "cannot be read");
    }

    Elf64_Ehdr header;
    if (bytes.size() < sizeof header)
        return fail(file, "too short for an ELF header");
    std::memcpy(&header, bytes.data(), sizeof header);
    const unsigned char ownOrder = [] {
        const unsigned short one = 1;
        return *reinterpret_cast<const unsigned char*>(&one) == 1 ? ELFDATA2LSB : ELFDATA2MSB;
    }();
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ownOrder)
        return fail(file, "not a 64-bit ELF file of this machine's byte order");
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return fail(file, "not a program");
    // PN_XNUM would keep the real count in the section headers this removes.
    if (header.e_phnum == 0 || header.e_phnum == PN_XNUM || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phoff > bytes.size() || (bytes.size() - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum)
        return fail(file, "its program headers are missing or outside the file");

    // The image ends where the last thing the program headers name ends.
    std::size_t end = std::max<std::size_t>(sizeof header, header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr));
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_offset > bytes.size() || segment.p_filesz > bytes.size() - segment.p_offset)
            return fail(file, "a segment reaches past the end of the file");
        end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    }

    header.e_shoff = 0;
    header.e_shnum = 0;
    header.e_shentsize = 0;
    header.e_shstrndx = SHN_UNDEF;
    std::memcpy(&bytes[0], &header, sizeof header);
    bytes.resize(end);

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        return fail(file, "cannot be written");
    return 0;
}
