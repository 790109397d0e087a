// The cabinet library on its own: checksums, what the writer puts in a
// cabinet (checked with plain zlib, not only with our reader), folder and
// cabinet limits, determinism across thread counts, and the reader's handling
// of damaged input.
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/budget.h"
#include "platform/cabinet/format.h"
#include "platform/cabinet/loader.h"
#include "tests/common/RefuseSyscalls.h"
#include "tests/common/Scratch.h"
#include "tests/common/cabkit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::Scratch;

namespace {

// ----- checksum -----

struct ChecksumCase {
    const char* text;
    std::uint32_t fold; // F(ab, n, 0)
    std::uint32_t csum; // with cbData = cbUncomp = n
};

class Checksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(Checksum, MatchesPublishedVectors)
{
    const ChecksumCase& c = GetParam();
    const auto* p = reinterpret_cast<const unsigned char*>(c.text);
    const std::size_t n = std::strlen(c.text);
    EXPECT_EQ(cab::checksum(p, n, 0), c.fold);
    EXPECT_EQ(cab::format::blockChecksum(p, n, static_cast<std::uint32_t>(n)), c.csum);
}

// 0 to 3 leftover bytes after the whole 4-byte groups.
INSTANTIATE_TEST_SUITE_P(Vectors, Checksum,
                         ::testing::Values(ChecksumCase{"Hello, cabinet!\n", 0x6B045F23, 0x6B145F33},
                                           ChecksumCase{"ABCDE", 0x44434204, 0x44464201},
                                           ChecksumCase{"ABCDEF", 0x44430707, 0x44450701},
                                           ChecksumCase{"ABCDEFG", 0x44060406, 0x44010401}));

// ----- round trips -----

struct RoundTripCase {
    const char* label;
    std::vector<cabkit::Source> sources;
    cab::TCOMP type;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadsBackAndDecodesWithPlainZlib)
{
    Scratch s;
    const RoundTripCase& c = GetParam();
    cabkit::WriteOptions options;
    options.type = c.type;
    const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), c.sources, options);
    ASSERT_TRUE(w.ok) << w.erfOper;

    const cabkit::Parsed p = cabkit::parse(w.bytes);
    EXPECT_EQ(p.cbCabinet, w.bytes.size());
    EXPECT_EQ(p.coffFiles, 36u + 8u * p.cFolders);
    ASSERT_EQ(p.cFolders, 1);
    ASSERT_EQ(p.files.size(), c.sources.size());
    EXPECT_EQ(p.folders[0].typeCompress, c.type);

    // Blocks: every one but the last full, MSZIP payloads within 32780 bytes,
    // checksums as the format defines them, and nothing after the last block.
    const cabkit::Folder& folder = p.folders[0];
    std::size_t end = folder.coffCabStart;
    for (std::size_t k = 0; k < folder.blocks.size(); ++k) {
        const cabkit::Block& b = folder.blocks[k];
        if (k + 1 < folder.blocks.size()) {
            EXPECT_EQ(b.cbUncomp, 32768) << "block " << k;
        }
        EXPECT_LE(b.cbUncomp, 32768);
        EXPECT_LE(b.cbData, 32780);
        EXPECT_EQ(b.csum, cabkit::referenceChecksum(b.payload, b.cbUncomp)) << "block " << k;
        end = b.offset + 8 + b.cbData;
    }
    EXPECT_EQ(end, w.bytes.size());

    std::string all;
    for (const cabkit::Source& src : c.sources)
        all += src.data;
    EXPECT_EQ(cabkit::decodeFolder(folder), all);

    const cabkit::ReadResult r = cabkit::readCabinet(s.path("out.cab"));
    ASSERT_TRUE(r.ok) << r.erfOper;
    ASSERT_EQ(r.entries.size(), c.sources.size());
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        EXPECT_EQ(r.entries[i].name, c.sources[i].stored);
        EXPECT_EQ(r.entries[i].data, c.sources[i].data) << c.sources[i].stored;
        EXPECT_EQ(p.files[i].uoffFolderStart, offset);
        offset += static_cast<std::uint32_t>(c.sources[i].data.size());
    }
}

std::vector<RoundTripCase> roundTripCases()
{
    using cabkit::randomData;
    using cabkit::textData;
    std::vector<RoundTripCase> cases;
    for (std::size_t n : {0, 1, 32767, 32768, 32769, 65537})
        for (cab::TCOMP type : {cab::tcompTYPE_MSZIP, cab::tcompTYPE_NONE})
            cases.push_back({"size", {{"a.htm", textData(n)}}, type});
    cases.push_back({"incompressible",
                     {{"noise.bin", randomData(32768)}, {"more.bin", randomData(40000, 2)}},
                     cab::tcompTYPE_MSZIP});
    const std::string chunk = randomData(30000, 3);
    cases.push_back({"history", {{"twice.bin", chunk + chunk + chunk}}, cab::tcompTYPE_MSZIP});
    cases.push_back({"empties",
                     {{"e1", ""}, {"a", textData(50000)}, {"e2", ""}, {"b", textData(20000, 2)}, {"e3", ""}},
                     cab::tcompTYPE_MSZIP});
    cases.push_back({"only empty", {{"e1", ""}, {"e2", ""}}, cab::tcompTYPE_MSZIP});
    cases.push_back({"many small", {}, cab::tcompTYPE_MSZIP});
    for (int i = 0; i < 200; ++i)
        cases.back().sources.push_back(
            {"page" + std::to_string(i) + ".htm", textData(static_cast<std::size_t>(i) * 37, i)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RoundTrip, ::testing::ValuesIn(roundTripCases()));

TEST(CabinetWriter, UsesThePreviousBlockAsHistory)
{
    Scratch s;
    // 20000 random bytes twice: the second block (7232 bytes) repeats bytes
    // 20000 back, which only the first block's history holds.
    const std::string chunk = cabkit::randomData(20000, 7);
    const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), {{"twice.bin", chunk + chunk}});
    ASSERT_TRUE(w.ok);
    const cabkit::Parsed p = cabkit::parse(w.bytes);
    ASSERT_EQ(p.folders[0].blocks.size(), 2u);
    EXPECT_EQ(p.folders[0].blocks[1].cbUncomp, 7232);
    EXPECT_LT(p.folders[0].blocks[1].cbData, 100);
}

TEST(CabinetWriter, OutputDoesNotDependOnTheThreadCount)
{
    Scratch s;
    std::vector<cabkit::Source> sources;
    for (int i = 0; i < 12; ++i)
        sources.push_back({"f" + std::to_string(i), cabkit::textData(70000 + static_cast<std::size_t>(i) * 4111, i)});
    sources.push_back({"noise", cabkit::randomData(100000)});
    std::string first;
    for (unsigned threads : {1u, 2u, 5u}) {
        cab::setCompressionThreads(threads);
        const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), sources);
        ASSERT_TRUE(w.ok);
        if (first.empty())
            first = w.bytes;
        else
            EXPECT_TRUE(w.bytes == first) << threads << " threads";
    }
    cab::setCompressionThreads(0);
}

TEST(CabinetWriter, StartsANewFolderOnceTheThresholdIsReached)
{
    Scratch s;
    cabkit::WriteOptions options;
    options.threshold = 40000;
    const cabkit::WriteResult w = cabkit::writeCabinet(
        s.dir(), {{"a", cabkit::textData(30000)}, {"b", cabkit::textData(30000, 2)}, {"c", cabkit::textData(5000, 3)}},
        options);
    ASSERT_TRUE(w.ok);
    const cabkit::Parsed p = cabkit::parse(w.bytes);
    // a (30000) stays under the threshold, so b joins it; then c starts a new folder.
    ASSERT_EQ(p.cFolders, 2);
    EXPECT_EQ(p.files[0].iFolder, 0);
    EXPECT_EQ(p.files[1].iFolder, 0);
    EXPECT_EQ(p.files[2].iFolder, 1);
    EXPECT_EQ(p.files[2].uoffFolderStart, 0u);
    EXPECT_EQ(cabkit::decodeFolder(p.folders[1]), cabkit::textData(5000, 3));
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("out.cab"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.entries[2].data, cabkit::textData(5000, 3));
}

TEST(CabinetWriter, FlushFolderClosesTheFolderAndItsHistory)
{
    Scratch s;
    const std::string chunk = cabkit::randomData(20000, 4);
    cabkit::WriteOptions options;
    options.flushFolderAfter = {0, 1, 1}; // twice after b: the second has nothing to close
    const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), {{"a", chunk}, {"b", chunk}, {"c", ""}}, options);
    ASSERT_TRUE(w.ok) << w.erfOper;
    const cabkit::Parsed p = cabkit::parse(w.bytes);
    ASSERT_EQ(p.cFolders, 3);
    EXPECT_EQ(p.folders[2].cCFData, 0);
    // b repeats a, but a new folder starts without history: no shrinking.
    EXPECT_GT(p.folders[1].blocks[0].cbData, 20000);
    EXPECT_EQ(cabkit::decodeFolder(p.folders[1]), chunk);
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("out.cab"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.entries[1].data, chunk);
    EXPECT_EQ(r.entries[2].iFolder, 2);
}

TEST(CabinetWriter, ACabinetPastTheLimitAsksForANextCabinet)
{
    Scratch s;
    cabkit::WriteOptions options;
    options.cb = 20000;
    cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), {{"a", cabkit::randomData(50000)}}, options);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.erfOper, cab::FCIERR_USER_ABORT);
    EXPECT_GE(w.nextCabinetCalls, 1);

    // Small enough: no request.
    w = cabkit::writeCabinet(s.dir(), {{"a", cabkit::randomData(5000)}}, options);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.nextCabinetCalls, 0);

    // A caller that agrees to a next cabinet meets the single-cabinet limit.
    options.refuseNextCabinet = false;
    w = cabkit::writeCabinet(s.dir(), {{"a", cabkit::randomData(50000)}}, options);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.erfOper, cab::FCIERR_CAB_FORMAT_LIMIT);
}

TEST(CabinetWriter, AStatusAnswerOfMinusOneAborts)
{
    Scratch s;
    const std::vector<cabkit::Source> sources = {{"a", cabkit::textData(100000)}, {"b", "x"}};
    cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), sources);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.placed, 2);
    for (cab::UINT kind : {cab::statusFile, cab::statusFolder, cab::statusCabinet}) {
        cabkit::WriteOptions options;
        options.abortOnStatus = kind;
        w = cabkit::writeCabinet(s.dir(), sources, options);
        EXPECT_FALSE(w.ok) << kind;
        EXPECT_EQ(w.erfOper, cab::FCIERR_USER_ABORT) << kind;
    }
}

TEST(CabinetWriter, RemovesItsWorkingFile)
{
    Scratch s;
    ASSERT_TRUE(cabkit::writeCabinet(s.dir(), {{"a", "x"}}).ok);
    // Failures destroy the context too.
    cabkit::WriteOptions options;
    options.cb = 100;
    ASSERT_FALSE(cabkit::writeCabinet(s.dir(), {{"a", cabkit::randomData(5000)}}, options).ok);
    DIR* d = opendir(s.dir().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d))
        EXPECT_NE(std::string(e->d_name).rfind("work", 0), 0u) << e->d_name;
    closedir(d);
}

TEST(CabinetWriter, RefusesAnEmptyCabinetAndUnknownCompression)
{
    Scratch s;
    EXPECT_EQ(cabkit::writeCabinet(s.dir(), {}).erfOper, cab::FCIERR_CAB_FORMAT_LIMIT);
    cabkit::WriteOptions options;
    options.type = cab::tcompTYPE_LZX;
    EXPECT_EQ(cabkit::writeCabinet(s.dir(), {{"a", "x"}}, options).erfOper, cab::FCIERR_BAD_COMPR_TYPE);
}

// ----- writer: compression threads that cannot be started -----

// What FCICreate's callbacks did, kept through pv.
struct WorkingFile {
    std::string folder;
    std::string name; // as the temp-file callback gave it
    int opens = 0;
    int closes = 0;
};
// Memory blocks handed out through the alloc callback and not given back.
int blocksOut = 0;

void* countedAlloc(cab::ULONG cb)
{
    ++blocksOut;
    return std::malloc(cb);
}
void countedFree(void* p)
{
    --blocksOut;
    std::free(p);
}
cab::BOOL nameWorkingFile(char* name, int cb, void* pv)
{
    auto& w = *static_cast<WorkingFile*>(pv);
    w.name = w.folder + "working";
    return std::snprintf(name, static_cast<std::size_t>(cb), "%s", w.name.c_str()) < cb;
}
cab::INT_PTR openWorkingFile(char* name, int, int, int* err, void* pv)
{
    const int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC, 0600);
    *err = fd < 0 ? errno : 0;
    static_cast<WorkingFile*>(pv)->opens += fd >= 0;
    return fd < 0 ? -1 : fd;
}
int closeWorkingFile(cab::INT_PTR hf, int* err, void* pv)
{
    *err = 0;
    ++static_cast<WorkingFile*>(pv)->closes;
    return ::close(static_cast<int>(hf));
}
int deleteWorkingFile(char* name, int* err, void*)
{
    *err = 0;
    return ::unlink(name);
}

TEST(CabinetWriter, ThreadsThatCannotStartFailTheCreationAndLeaveNothing)
{
    Scratch s;
    // In a child, where no thread can be started (clone and clone3 fail with
    // EAGAIN, as when the process may have no more threads); the filter
    // stays for the child's life. Its exit status tells which check failed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!testing_support::refuseSyscalls({__NR_clone, __NR_clone3}, EAGAIN))
            _exit(10);
        cab::setCompressionThreads(2);
        WorkingFile working;
        working.folder = s.dir();
        cab::CCAB ccab;
        ccab.cb = 0x7FFFFFF;
        std::strcpy(ccab.szCab, "out.cab");
        std::strcpy(ccab.szCabPath, s.dir().c_str());
        // Never called before the threads start.
        auto unusedPlaced = [](cab::PCCAB, char*, long, cab::BOOL, void*) { return -1; };
        auto unusedTransfer = [](cab::INT_PTR, void*, cab::UINT, int*, void*) { return ~0u; };
        auto unusedSeek = [](cab::INT_PTR, long, int, int*, void*) { return -1L; };
        cab::ERF erf;
        cab::HFCI h = nullptr;
        try {
            h = cab::FCICreate(&erf, unusedPlaced, countedAlloc, countedFree, openWorkingFile, unusedTransfer,
                               unusedTransfer, closeWorkingFile, unusedSeek, deleteWorkingFile, nameWorkingFile, &ccab,
                               &working);
        } catch (...) {
            _exit(11);
        }
        if (h)
            _exit(12);
        if (erf.erfOper != cab::FCIERR_ALLOC_FAIL || !erf.fError)
            _exit(13);
        if (working.name.empty() || working.opens != 1)
            _exit(14);
        if (::access(working.name.c_str(), F_OK) == 0 || working.closes != 1)
            _exit(15);
        if (blocksOut != 0)
            _exit(16);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 10)
        GTEST_SKIP() << "the kernel refuses the seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "11: FCICreate threw, 12: it returned a context, 13: erf not FCIERR_ALLOC_FAIL with fError, "
           "14: the working file was not made, 15: the working file was left or left open, 16: memory not given back";
}

// ----- reader: damaged input -----

// A valid fixture: two files in one MSZIP folder of three blocks.
std::string fixture(const Scratch& s)
{
    const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), {{"index.htm", cabkit::textData(40000)},
                                                                 {"pics\\a.gif", cabkit::randomData(30000)}});
    if (!w.ok)
        throw std::runtime_error("fixture");
    return w.bytes;
}

void put16(std::string& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

struct Damage {
    const char* label;
    void (*apply)(std::string& bytes, const cabkit::Parsed& p);
    bool isCabinet; // what FDIIsCabinet says
    int erfOper;    // FDICopy's error
};

class DamagedCabinet : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedCabinet, EndsThePassWithAnError)
{
    Scratch s;
    std::string bytes = fixture(s);
    const cabkit::Parsed p = cabkit::parse(bytes);
    GetParam().apply(bytes, p);
    std::ofstream(s.path("bad.cab"), std::ios::binary | std::ios::trunc) << bytes;
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("bad.cab"));
    EXPECT_EQ(r.isCabinet, GetParam().isCabinet);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erfOper, GetParam().erfOper);
}

const Damage kDamages[] = {
    {"signature", [](std::string& b, const cabkit::Parsed&) { b[0] = 'N'; }, false, cab::FDIERROR_NOT_A_CABINET},
    {"version", [](std::string& b, const cabkit::Parsed&) { b[25] = 2; }, false, cab::FDIERROR_UNKNOWN_CABINET_VERSION},
    {"cbCabinet too large", [](std::string& b, const cabkit::Parsed& p) { put32(b, 8, p.cbCabinet + 1); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"truncated", [](std::string& b, const cabkit::Parsed&) { b.resize(b.size() / 2); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"header only", [](std::string& b, const cabkit::Parsed&) { b.resize(36); }, true, cab::FDIERROR_CORRUPT_CABINET},
    {"coffFiles past the end", [](std::string& b, const cabkit::Parsed&) { put32(b, 16, 0xFFFFFFF0); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"cFolders past the end", [](std::string& b, const cabkit::Parsed&) { put16(b, 26, 0xFFFF); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"cFiles past the end", [](std::string& b, const cabkit::Parsed&) { put16(b, 28, 0xFFFF); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"coffCabStart past the end", [](std::string& b, const cabkit::Parsed&) { put32(b, 36, 0x7FFFFFF0); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"cCFData too small", [](std::string& b, const cabkit::Parsed&) { put16(b, 40, 1); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"quantum", [](std::string& b, const cabkit::Parsed&) { put16(b, 42, cab::tcompTYPE_QUANTUM); }, true,
     cab::FDIERROR_BAD_COMPR_TYPE},
    {"lzx", [](std::string& b, const cabkit::Parsed&) { put16(b, 42, 0x1503); }, true, cab::FDIERROR_BAD_COMPR_TYPE},
    {"flipped csum", [](std::string& b, const cabkit::Parsed& p) { b[p.folders[0].blocks[1].offset] ^= 1; }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"flipped payload byte",
     [](std::string& b, const cabkit::Parsed& p) { b[p.folders[0].blocks[0].offset + 100] ^= 0x40; }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"cbUncomp 40000",
     [](std::string& b, const cabkit::Parsed& p) {
         const cabkit::Block& k = p.folders[0].blocks[0];
         put16(b, k.offset + 6, 40000);
         put32(b, k.offset, 0);
     },
     true, cab::FDIERROR_CORRUPT_CABINET},
    {"inflates past cbUncomp",
     [](std::string& b, const cabkit::Parsed& p) {
         // The first block really holds 32768 bytes; claim fewer, with a
         // checksum that matches, so only the inflate can notice.
         const cabkit::Block& k = p.folders[0].blocks[0];
         put16(b, k.offset + 6, 30000);
         put32(b, k.offset, cabkit::referenceChecksum(k.payload, 30000));
     },
     true, cab::FDIERROR_CORRUPT_CABINET},
    {"no CK signature",
     [](std::string& b, const cabkit::Parsed& p) {
         const cabkit::Block& k = p.folders[0].blocks[0];
         b[k.offset + 8] = 'X';
         std::string payload = k.payload;
         payload[0] = 'X';
         put32(b, k.offset, cabkit::referenceChecksum(payload, k.cbUncomp));
     },
     true, cab::FDIERROR_CORRUPT_CABINET},
    {"file range past the folder end",
     [](std::string& b, const cabkit::Parsed& p) { put32(b, p.files[1].offset, 1000000); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"iFolder out of range", [](std::string& b, const cabkit::Parsed& p) { put16(b, p.files[0].offset + 8, 5); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"name without terminator",
     [](std::string& b, const cabkit::Parsed& p) {
         // Fill the last name and everything after it with letters.
         for (std::size_t i = p.files[1].offset + 16; i < b.size(); ++i)
             b[i] = 'a';
     },
     true, cab::FDIERROR_CORRUPT_CABINET},
    {"name of 256 bytes",
     [](std::string& b, const cabkit::Parsed& p) {
         const std::size_t at = p.files[1].offset + 16;
         for (std::size_t i = at; i < at + 256 && i < b.size(); ++i)
             b[i] = 'a';
     },
     true, cab::FDIERROR_CORRUPT_CABINET},
};

INSTANTIATE_TEST_SUITE_P(Mutations, DamagedCabinet, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(CabinetReader, IgnoresBytesAfterTheCabinetAndUncheckedBlocks)
{
    Scratch s;
    std::string bytes = fixture(s);
    const cabkit::Parsed p = cabkit::parse(bytes);
    // csum 0 means "not computed": the block is read without a check.
    put32(bytes, p.folders[0].blocks[0].offset, 0);
    bytes += "trailing bytes";
    std::ofstream(s.path("t.cab"), std::ios::binary | std::ios::trunc) << bytes;
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("t.cab"));
    ASSERT_TRUE(r.ok) << r.erfOper;
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].data, cabkit::textData(40000));
    EXPECT_EQ(r.entries[1].name, "pics\\a.gif");
    EXPECT_EQ(r.entries[1].data, cabkit::randomData(30000));
}

TEST(CabinetReader, ReadsFilesOutOfFolderOrder)
{
    Scratch s;
    std::string bytes = fixture(s);
    const cabkit::Parsed p = cabkit::parse(bytes);
    // Swap the two CFFILE entries' contents (sizes, offsets); names keep their places.
    const std::size_t a = p.files[0].offset, b = p.files[1].offset;
    std::string ea = bytes.substr(a, 16), eb = bytes.substr(b, 16);
    bytes.replace(a, 16, eb);
    bytes.replace(b, 16, ea);
    std::ofstream(s.path("o.cab"), std::ios::binary | std::ios::trunc) << bytes;
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("o.cab"));
    ASSERT_TRUE(r.ok) << r.erfOper;
    EXPECT_EQ(r.entries[0].data, cabkit::randomData(30000));
    EXPECT_EQ(r.entries[1].data, cabkit::textData(40000));
}

// One folder of size bytes of text in a file "big", then restarts files of
// one byte each: one from the folder's end, then one from its start, and so
// on, so that each pair would decode the whole folder again.
std::string restartingCabinet(const Scratch& s, std::uint32_t size, int restarts)
{
    std::vector<cabkit::Source> sources = {{"big", cabkit::textData(size)}};
    for (int i = 0; i < restarts; ++i)
        sources.push_back({"z", ""});
    cabkit::WriteOptions oneFolder;
    oneFolder.threshold = 0x7FFFFFF;
    const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), sources, oneFolder);
    if (!w.ok)
        throw std::runtime_error("restarting cabinet");
    std::string bytes = w.bytes;
    const cabkit::Parsed p = cabkit::parse(bytes);
    for (std::size_t i = 1; i < p.files.size(); ++i) {
        put32(bytes, p.files[i].offset, 1);
        put32(bytes, p.files[i].offset + 4, i % 2 ? size - 1 : 0);
    }
    return bytes;
}

TEST(CabinetReader, StopsAFileTableThatKeepsRestartingItsFolder)
{
    Scratch s;
    const std::string bytes = restartingCabinet(s, 2000000, 200);
    std::ofstream(s.path("r.cab"), std::ios::binary | std::ios::trunc) << bytes;
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("r.cab"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erfOper, cab::FDIERROR_CORRUPT_CABINET);
    // The first few restarts are still served.
    ASSERT_GT(r.entries.size(), 4u);
    EXPECT_EQ(r.entries[1].data, cabkit::textData(2000000).substr(2000000 - 1));
    EXPECT_EQ(r.entries[2].data, cabkit::textData(1));
}

// ----- reader: decoding budget -----

// A folder of highly compressible blocks as a hostile cabinet lays it out:
// 65536 blocks of 40 cabinet bytes each, every one decoding to 32768 bytes
// (2 GiB in all from 2.5 MiB). Charges one decode of the whole folder;
// false once the budget refuses a block.
constexpr std::uint64_t kBombBlocks = 65536, kBombBlockBytes = 40, kBombStart = 1000;
constexpr std::uint64_t kBombOutput = kBombBlocks * 32768;

bool decodeBombFolder(cab::DecodeBudget& budget)
{
    for (std::uint64_t i = 0; i < kBombBlocks; ++i) {
        const std::uint64_t at = kBombStart + i * kBombBlockBytes;
        if (!budget.charge(at, at + kBombBlockBytes, 32768))
            return false;
    }
    return true;
}

TEST(DecodeBudget, NeverRefusesTheFirstReadOfABlockWhateverItsRatio)
{
    cab::DecodeBudget budget;
    EXPECT_TRUE(decodeBombFolder(budget));
    EXPECT_EQ(budget.decoded(), kBombOutput);
    EXPECT_EQ(budget.repeated(), 0u);
}

TEST(DecodeBudget, StopsFoldersThatShareTheSameBlocks)
{
    // Every folder starts at the same blocks and holds one byte at its
    // 2 GiB end, so each file skips forward through all of them again. The
    // file table's own offsets would justify several times 2 GiB; the input
    // read justifies no repeat beyond the fixed allowance.
    cab::DecodeBudget budget;
    ASSERT_TRUE(decodeBombFolder(budget));
    budget.deliver(1);
    int folders = 1;
    while (folders < 100 && decodeBombFolder(budget)) {
        budget.deliver(1);
        ++folders;
    }
    EXPECT_EQ(folders, 1);
    EXPECT_LE(budget.decoded(), kBombOutput + cab::DecodeBudget::kAllowance + 2 + 32768);
}

TEST(DecodeBudget, StopsFoldersThatShareBlocksOfOneByte)
{
    // 300000 blocks of 10 cabinet bytes that decode to one byte each: cheap
    // by their output, but each needs its history set up again.
    constexpr std::uint64_t blocks = 300000;
    auto decode = [&](cab::DecodeBudget& budget) {
        for (std::uint64_t i = 0; i < blocks; ++i)
            if (!budget.charge(i * 10, (i + 1) * 10, 1))
                return false;
        return true;
    };
    cab::DecodeBudget budget;
    ASSERT_TRUE(decode(budget));
    EXPECT_EQ(budget.repeated(), 0u);
    EXPECT_FALSE(decode(budget));
    EXPECT_EQ(budget.decoded(), blocks + cab::DecodeBudget::kAllowance / cab::DecodeBudget::kBlockCost + 1);
}

TEST(DecodeBudget, AllowsRepeatsForBytesHandedOutOnly)
{
    // A 32 MiB folder at a usual ratio, decoded again and again: as long as
    // each decode is handed out to a file it is served; decodes that hand
    // out nothing stop once they pass the allowance.
    constexpr std::uint64_t blocks = 1024, bytes = 10000;
    auto decode = [&](cab::DecodeBudget& budget) {
        for (std::uint64_t i = 0; i < blocks; ++i)
            if (!budget.charge(i * bytes, (i + 1) * bytes, 32768))
                return false;
        return true;
    };
    cab::DecodeBudget budget;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(decode(budget)) << i;
        budget.deliver(blocks * 32768);
    }
    EXPECT_EQ(budget.repeated(), 9 * blocks * 32768);
    int served = 0;
    while (served < 100 && decode(budget))
        ++served;
    const std::uint64_t allowed = cab::DecodeBudget::kAllowance + 2 * 10 * blocks * 32768 - 9 * blocks * 32768;
    EXPECT_EQ(served, static_cast<int>(allowed / (blocks * 32768)));
}

TEST(DecodeBudget, OverlappingBlocksEarnOnlyTheirNewBytes)
{
    cab::DecodeBudget budget;
    // Bytes 10-20 are new, 0-10 and 20-30 were read: 10 new bytes earn 10320 of the 32768.
    ASSERT_TRUE(budget.charge(0, 10, 100));
    ASSERT_TRUE(budget.charge(20, 30, 100));
    EXPECT_EQ(budget.repeated(), 0u);
    ASSERT_TRUE(budget.charge(5, 25, 32768));
    EXPECT_EQ(budget.repeated(), 32768u - 10 * 1032);
    // Read again: a block costs a whole block's work, however little it holds.
    ASSERT_TRUE(budget.charge(0, 30, 1000));
    EXPECT_EQ(budget.repeated(), 32768u - 10 * 1032 + 32768);

    // Blocks read one byte further on each time: one new byte each.
    cab::DecodeBudget shifting;
    ASSERT_TRUE(shifting.charge(0, 40, 32768));
    std::uint64_t i = 1;
    while (i < 100000 && shifting.charge(i, 40 + i, 32768))
        ++i;
    EXPECT_EQ(i, cab::DecodeBudget::kAllowance / (32768 - 1032) + 1);
}

// A cabinet whose folders all start at the same MSZIP blocks of zeros
// (unchecked), each folder with one file of 1 byte at its last byte. With
// tcompTYPE_NONE the blocks hold random bytes, stored.
std::string sharedBlocksCabinet(std::size_t blocks, std::size_t folders, cab::TCOMP type = cab::tcompTYPE_MSZIP)
{
    const std::string zeros(32768, '\0');
    std::string data;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    for (std::size_t i = 0; i < blocks; ++i) {
        unsigned char out[1024];
        deflateReset(&z);
        if (i > 0)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(zeros.data()), 32768);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = 32768;
        z.next_out = out;
        z.avail_out = sizeof out;
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("deflate");
        const std::size_t n = sizeof out - z.avail_out;
        const std::string payload = type == cab::tcompTYPE_NONE ? cabkit::randomData(32768, static_cast<unsigned>(i))
                                                                : "CK" + std::string(reinterpret_cast<char*>(out), n);
        std::string block(8, '\0'); // CFDATA: csum 0 (unchecked), cbData, cbUncomp
        put16(block, 4, static_cast<std::uint16_t>(payload.size()));
        put16(block, 6, 32768);
        data += block + payload;
    }
    deflateEnd(&z);
    const std::size_t coffFiles = 36 + 8 * folders;
    const std::size_t dataStart = coffFiles + 18 * folders;
    std::string b(dataStart, '\0');
    b.replace(0, 4, "MSCF");
    put32(b, 8, static_cast<std::uint32_t>(dataStart + data.size())); // cbCabinet
    put32(b, 16, static_cast<std::uint32_t>(coffFiles));
    b[24] = 3; // versionMinor
    b[25] = 1; // versionMajor
    put16(b, 26, static_cast<std::uint16_t>(folders));
    put16(b, 28, static_cast<std::uint16_t>(folders)); // cFiles
    for (std::size_t i = 0; i < folders; ++i) {
        const std::size_t f = 36 + 8 * i; // CFFOLDER: coffCabStart, cCFData, typeCompress
        put32(b, f, static_cast<std::uint32_t>(dataStart));
        put16(b, f + 4, static_cast<std::uint16_t>(blocks));
        put16(b, f + 6, type);
        const std::size_t e = coffFiles + 18 * i; // CFFILE: cbFile, uoffFolderStart, iFolder, ..., "f"
        put32(b, e, 1);
        put32(b, e + 4, static_cast<std::uint32_t>(blocks * 32768 - 1));
        put16(b, e + 8, static_cast<std::uint16_t>(i));
        put16(b, e + 10, 0x5A21);
        b[e + 16] = 'f';
    }
    return b + data;
}

TEST(CabinetReader, StopsFoldersThatDecodeTheSameBlocksAgain)
{
    Scratch s;
    constexpr std::size_t blocks = 128, folders = 64; // 4 MiB a folder, 256 MiB asked for
    const std::string bytes = sharedBlocksCabinet(blocks, folders);
    std::ofstream(s.path("shared.cab"), std::ios::binary | std::ios::trunc) << bytes;
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("shared.cab"));
    EXPECT_TRUE(r.isCabinet);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erfOper, cab::FDIERROR_CORRUPT_CABINET);
    // The first folder is a plain read and the files up to the allowance are served.
    ASSERT_GT(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].data, std::string(1, '\0'));
    EXPECT_EQ(r.entries[1].data, std::string(1, '\0'));
    // Repeated decoding stops at the allowance plus what the input read can yield.
    const std::uint64_t folderOutput = blocks * 32768;
    const std::uint64_t limit =
        cab::DecodeBudget::kAllowance + cab::DecodeBudget::kMaxRatio * bytes.size() + 2 * folders;
    EXPECT_LE(r.entries.size(), 2 + limit / folderOutput);
    EXPECT_LE(r.bytesRead, (3 + limit / folderOutput) * bytes.size());
}

// ----- reader: folders decoded on worker threads -----

// 24 folders (a new one every 100,000 bytes) of text and random files, some
// spanning two folders' worth of data: enough to keep every lane busy.
const std::vector<cabkit::Source>& manyFolderSources()
{
    static const std::vector<cabkit::Source> sources = [] {
        std::vector<cabkit::Source> v;
        for (unsigned i = 0; i < 60; ++i) {
            const std::size_t n = 1000 + (i * 7919) % 90000 + (i % 11 == 0 ? 150000 : 0);
            v.push_back({"f" + std::to_string(i), i % 3 == 2 ? cabkit::randomData(n, i) : cabkit::textData(n, i)});
        }
        return v;
    }();
    return sources;
}

std::string manyFolders(const Scratch& s, cab::TCOMP type = cab::tcompTYPE_MSZIP)
{
    cabkit::WriteOptions options;
    options.threshold = 100000;
    options.type = type;
    const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), manyFolderSources(), options);
    if (!w.ok)
        throw std::runtime_error("many folders");
    return w.bytes;
}

cabkit::ReadResult readBytes(const Scratch& s, const std::string& bytes, const cabkit::ReadOptions& options)
{
    std::ofstream(s.path("m.cab"), std::ios::binary | std::ios::trunc) << bytes;
    return cabkit::readCabinet(s.path("m.cab"), options);
}

// Everything the caller can see of a pass must match the pass on one thread.
void expectSameAsOneThread(const cabkit::ReadResult& one, const cabkit::ReadResult& r, unsigned threads)
{
    SCOPED_TRACE("threads " + std::to_string(threads));
    EXPECT_EQ(r.ok, one.ok);
    EXPECT_EQ(r.erfOper, one.erfOper);
    EXPECT_EQ(r.trace, one.trace);
    EXPECT_TRUE(r.written == one.written);
    EXPECT_TRUE(r.callerThreadOnly);
}

constexpr unsigned kThreadCounts[] = {2, 3, 4};

TEST(ConcurrentReader, ManyFoldersGiveTheSameFilesWithAnyThreadCount)
{
    Scratch s;
    for (cab::TCOMP type : {cab::tcompTYPE_MSZIP, cab::tcompTYPE_NONE}) {
        const std::string bytes = manyFolders(s, type);
        ASSERT_GE(cabkit::parse(bytes).cFolders, 20u);
        for (unsigned skipEvery : {0u, 3u}) {
            cabkit::ReadOptions options;
            options.skipEvery = skipEvery;
            options.threads = 1;
            const cabkit::ReadResult one = readBytes(s, bytes, options);
            ASSERT_TRUE(one.ok) << one.erfOper;
            std::vector<std::string> expected;
            for (std::size_t i = 0; i < manyFolderSources().size(); ++i) {
                if (!skipEvery || i % skipEvery != 0)
                    expected.push_back(manyFolderSources()[i].data);
            }
            EXPECT_TRUE(one.written == expected);
            for (unsigned threads : kThreadCounts) {
                options.threads = threads;
                expectSameAsOneThread(one, readBytes(s, bytes, options), threads);
            }
        }
    }
}

struct LateDamage {
    const char* label;
    void (*apply)(std::string& bytes, const cabkit::Block& block);
};

// Damage to a block of a late folder: the workers decode it (or fail to read
// it) while the folders before it are still being written.
const LateDamage kLateDamages[] = {
    {"flipped payload byte", [](std::string& b, const cabkit::Block& k) { b[k.offset + 8 + k.cbData / 2] ^= 0x20; }},
    {"flipped csum", [](std::string& b, const cabkit::Block& k) { b[k.offset] ^= 1; }},
    {"cbUncomp too large, unchecked",
     [](std::string& b, const cabkit::Block& k) {
         put32(b, k.offset, 0);
         put16(b, k.offset + 6, 40000);
     }},
    {"inflates past cbUncomp",
     [](std::string& b, const cabkit::Block& k) {
         put16(b, k.offset + 6, static_cast<std::uint16_t>(k.cbUncomp - 100));
         put32(b, k.offset, cabkit::referenceChecksum(k.payload, static_cast<std::uint16_t>(k.cbUncomp - 100)));
     }},
    {"cabinet cut inside the block",
     [](std::string& b, const cabkit::Block& k) { b.resize(k.offset + 8 + k.cbData / 2); }},
};

TEST(ConcurrentReader, ADamagedLaterBlockEndsThePassWhereOneThreadWould)
{
    Scratch s;
    const std::string good = manyFolders(s);
    const cabkit::Parsed p = cabkit::parse(good);
    const std::size_t late = p.cFolders - 3;
    ASSERT_GE(p.folders[late].blocks.size(), 2u);
    for (const LateDamage& damage : kLateDamages) {
        SCOPED_TRACE(damage.label);
        std::string bytes = good;
        damage.apply(bytes, p.folders[late].blocks[1]);
        if (bytes.size() < good.size())
            put32(bytes, 8, static_cast<std::uint32_t>(bytes.size())); // cbCabinet: the file table stays readable
        cabkit::ReadOptions options;
        options.threads = 1;
        const cabkit::ReadResult one = readBytes(s, bytes, options);
        EXPECT_FALSE(one.ok);
        EXPECT_EQ(one.erfOper, cab::FDIERROR_CORRUPT_CABINET);
        // Every file before the damaged folder came out whole.
        std::size_t before = 0;
        while (before < p.files.size() && p.files[before].iFolder < late)
            ++before;
        ASSERT_GT(one.written.size(), before);
        for (std::size_t i = 0; i < before; ++i)
            EXPECT_EQ(one.written[i], manyFolderSources()[i].data) << i;
        for (unsigned threads : kThreadCounts) {
            options.threads = threads;
            expectSameAsOneThread(one, readBytes(s, bytes, options), threads);
        }
    }
}

TEST(ConcurrentReader, AnAbortOrAWriteFailureStopsWhereOneThreadWould)
{
    Scratch s;
    const std::string bytes = manyFolders(s);
    struct Stop {
        const char* label;
        cabkit::ReadOptions options;
        int erfOper;
    };
    std::vector<Stop> stops(4);
    stops[0] = {"COPY_FILE answers -1", {}, cab::FDIERROR_USER_ABORT};
    stops[0].options.abortCopyAt = 17;
    stops[1] = {"CLOSE_FILE_INFO answers FALSE", {}, cab::FDIERROR_USER_ABORT};
    stops[1].options.abortCloseAt = 23;
    stops[2] = {"abort at the last file", {}, cab::FDIERROR_USER_ABORT};
    stops[2].options.abortCloseAt = static_cast<long>(manyFolderSources().size() - 1);
    stops[3] = {"a write fails", {}, cab::FDIERROR_TARGET_FILE};
    stops[3].options.failWriteAt = 31;
    for (Stop& stop : stops) {
        SCOPED_TRACE(stop.label);
        stop.options.threads = 1;
        const cabkit::ReadResult one = readBytes(s, bytes, stop.options);
        EXPECT_FALSE(one.ok);
        EXPECT_EQ(one.erfOper, stop.erfOper);
        for (unsigned threads : kThreadCounts) {
            stop.options.threads = threads;
            expectSameAsOneThread(one, readBytes(s, bytes, stop.options), threads);
        }
    }
}

TEST(ConcurrentReader, HostileTablesCostNoMoreThanOneExtraReadOfTheCabinet)
{
    Scratch s;
    // A file table that keeps restarting one folder.
    const std::string restarts = restartingCabinet(s, 600000, 400);
    // Folders that all share the same blocks: one byte from each folder's
    // end (the budget refuses them), or from its start (one block each,
    // while reading ahead would take a ringful of blocks of every folder).
    const std::string sharedEnds = sharedBlocksCabinet(64, 64);
    std::string sharedStarts = sharedBlocksCabinet(12, 128, cab::tcompTYPE_NONE);
    for (std::size_t i = 0; i < 128; ++i)
        put32(sharedStarts, 36 + 8 * 128 + 18 * i + 4, 0); // CFFILE uoffFolderStart
    const struct {
        const std::string& bytes;
        bool ok;
    } cases[] = {{restarts, false}, {sharedEnds, false}, {sharedStarts, true}};
    for (const auto& c : cases) {
        cabkit::ReadOptions options;
        options.threads = 1;
        const cabkit::ReadResult one = readBytes(s, c.bytes, options);
        EXPECT_EQ(one.ok, c.ok);
        EXPECT_EQ(one.erfOper, c.ok ? 0 : cab::FDIERROR_CORRUPT_CABINET);
        for (unsigned threads : kThreadCounts) {
            options.threads = threads;
            const cabkit::ReadResult r = readBytes(s, c.bytes, options);
            expectSameAsOneThread(one, r, threads);
            // What one thread reads, each cabinet byte once more for the
            // workers, and the header of each block the workers were refused.
            EXPECT_LE(r.bytesRead, 2 * one.bytesRead + c.bytes.size()) << threads;
        }
    }
}

TEST(CabinetReader, ReadsReservedAreasAndSetNames)
{
    // Hand-built: reserve sizes (header 3, folder 2, data 1), a next-cabinet
    // pair of names, one uncompressed folder of one block holding "hello".
    std::string b(36, '\0');
    b.replace(0, 4, "MSCF");
    b[24] = 3;
    b[25] = 1;
    put16(b, 26, 1);
    put16(b, 28, 1);
    put16(b, 30, cab::format::flagReservePresent | cab::format::flagNextCabinet);
    b += std::string("\x03\x00\x02\x01", 4) + "RRR";
    b += std::string("next.cab\0disk\0", 14);
    const std::size_t folderAt = b.size();
    b += std::string(8 + 2, '\0');
    const std::size_t filesAt = b.size();
    b += std::string(16, '\0') + std::string("hello.txt\0", 10);
    const std::size_t dataAt = b.size();
    b += std::string(8, '\0') + "D" + "hello";
    put32(b, 8, static_cast<std::uint32_t>(b.size()));
    put32(b, 16, static_cast<std::uint32_t>(filesAt));
    put32(b, folderAt, static_cast<std::uint32_t>(dataAt));
    put16(b, folderAt + 4, 1);
    put32(b, filesAt, 5);
    put16(b, dataAt + 4, 5);
    put16(b, dataAt + 6, 5);
    Scratch s;
    std::ofstream(s.path("r.cab"), std::ios::binary) << b;
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("r.cab"));
    ASSERT_TRUE(r.ok) << r.erfOper;
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].data, "hello");
}

// ----- loader -----

TEST(Loader, ResolvesEntryPointsByNameAndHonoursItsHooks)
{
    cab::resetLoader();
    EXPECT_EQ(cab::LoadLibrary("other.dll"), 0u);
    const cab::HMODULE h = cab::LoadLibrary("CABINET.DLL");
    ASSERT_GT(h, 31u);
    EXPECT_EQ(cab::GetModuleHandle("cabinet.dll"), h);
    EXPECT_EQ(cab::GetProcAddress(h, "FDICopy"), reinterpret_cast<void*>(&cab::FDICopy));
    EXPECT_EQ(cab::GetProcAddress(h, "fdicopy"), nullptr);
    EXPECT_EQ(cab::GetProcAddress(h, "FDICopyX"), nullptr);
    cab::setMissingEntryPoint("FDICopy");
    EXPECT_EQ(cab::GetProcAddress(h, "FDICopy"), nullptr);
    EXPECT_NE(cab::GetProcAddress(h, "FDICreate"), nullptr);
    EXPECT_TRUE(cab::FreeLibrary(h));
    EXPECT_FALSE(cab::FreeLibrary(h));
    cab::setLibraryAvailable(false);
    EXPECT_EQ(cab::LoadLibrary("cabinet.dll"), 0u);
    cab::resetLoader();
    EXPECT_EQ(cab::loadCount(), 0);
}

} // namespace
