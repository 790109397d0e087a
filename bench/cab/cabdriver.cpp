// cabdriver: drives TCABFile from the command line for the benchmarks.
//   cabdriver c CABINET FILE...   write CABINET with every FILE (stored flat)
//   cabdriver x CABINET FOLDER    extract every entry into FOLDER
//   cabdriver l CABINET           list name, size and DOS date/time
// CABDRIVER_THREADS=n sets the number of compression and decoding threads
// (default: one per core; 1 decodes on the main thread alone).
#include "components/cabfiles/cabfiles.h"
#include "platform/cabinet/cabinet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: cabdriver c CABINET FILE... | x CABINET FOLDER | l CABINET\n");
        return 2;
    }
    if (const char* threads = std::getenv("CABDRIVER_THREADS")) {
        cab::setCompressionThreads(static_cast<unsigned>(std::atoi(threads)));
        cab::setDecompressionThreads(static_cast<unsigned>(std::atoi(threads)));
    }
    cabfiles::TCABFile cab;
    cab.CABFile = argv[2];
    try {
        if (std::strcmp(argv[1], "c") == 0) {
            for (int i = 3; i < argc; ++i)
                cab.CABFileContents().Add().Name = argv[i];
            if (!cab.CreateCabinet()) {
                std::fprintf(stderr, "cabinet library unavailable\n");
                return 1;
            }
            return 0;
        }
        if (std::strcmp(argv[1], "x") == 0 && argc == 4) {
            cab.TargetPath = argv[3];
            if (!cab.TargetPath.empty() && cab.TargetPath.back() != '/')
                cab.TargetPath += '/';
            return cab.ExtractAll() == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[1], "l") == 0) {
            if (cab.ListContents() != 0)
                return 1;
            for (std::size_t i = 0; i < cab.CABFileContents().Count(); ++i) {
                const auto& e = cab.CABFileContents().Items(i);
                std::printf("%s\t%d\t%04x %04x\n", e.Name.c_str(), e.Size, e.DosDate, e.DosTime);
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
