// pack-part IN OUT: writes OUT, the file IN packed as the reader unpacks
// it (launcher::packImage). The build packs the reader's parts with it,
// to be placed inside the launcher.
#include "components/booklauncher/PackedPart.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack-part IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        std::fprintf(stderr, "pack-part: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        const std::vector<unsigned char> packed = launcher::packImage(bytes.data(), bytes.size());
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "pack-part: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack-part: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
