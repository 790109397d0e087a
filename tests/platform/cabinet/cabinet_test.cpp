// The cabinet library on its own: checksums, what the writer puts in a
// cabinet (checked with plain zlib, not only with our reader), folder and
// cabinet limits, determinism across thread counts, and the reader's handling
// of damaged input.
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"
#include "platform/cabinet/loader.h"
#include "tests/common/Scratch.h"
#include "tests/platform/cabinet/cabkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>

using testing_support::Scratch;

namespace {

// ----- checksum -----

struct ChecksumCase {
    const char* text;
    std::uint32_t fold;   // F(ab, n, 0)
    std::uint32_t csum;   // with cbData = cbUncomp = n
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
    cases.push_back({"incompressible", {{"noise.bin", randomData(32768)}, {"more.bin", randomData(40000, 2)}}, cab::tcompTYPE_MSZIP});
    const std::string chunk = randomData(30000, 3);
    cases.push_back({"history", {{"twice.bin", chunk + chunk + chunk}}, cab::tcompTYPE_MSZIP});
    cases.push_back({"empties", {{"e1", ""}, {"a", textData(50000)}, {"e2", ""}, {"b", textData(20000, 2)}, {"e3", ""}}, cab::tcompTYPE_MSZIP});
    cases.push_back({"only empty", {{"e1", ""}, {"e2", ""}}, cab::tcompTYPE_MSZIP});
    cases.push_back({"many small", {}, cab::tcompTYPE_MSZIP});
    for (int i = 0; i < 200; ++i)
        cases.back().sources.push_back({"page" + std::to_string(i) + ".htm", textData(static_cast<std::size_t>(i) * 37, i)});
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
        s.dir(), {{"a", cabkit::textData(30000)}, {"b", cabkit::textData(30000, 2)}, {"c", cabkit::textData(5000, 3)}}, options);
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
    options.flushFolderAfter = {0, 1, 1};   // twice after b: the second has nothing to close
    const cabkit::WriteResult w =
        cabkit::writeCabinet(s.dir(), {{"a", chunk}, {"b", chunk}, {"c", ""}}, options);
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

// ----- reader: damaged input -----

// A valid fixture: two files in one MSZIP folder of three blocks.
std::string fixture(const Scratch& s)
{
    const cabkit::WriteResult w =
        cabkit::writeCabinet(s.dir(), {{"index.htm", cabkit::textData(40000)}, {"pics\\a.gif", cabkit::randomData(30000)}});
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
    bool isCabinet;   // what FDIIsCabinet says
    int erfOper;      // FDICopy's error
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
    {"truncated", [](std::string& b, const cabkit::Parsed&) { b.resize(b.size() / 2); }, true, cab::FDIERROR_CORRUPT_CABINET},
    {"header only", [](std::string& b, const cabkit::Parsed&) { b.resize(36); }, true, cab::FDIERROR_CORRUPT_CABINET},
    {"coffFiles past the end", [](std::string& b, const cabkit::Parsed&) { put32(b, 16, 0xFFFFFFF0); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"cFolders past the end", [](std::string& b, const cabkit::Parsed&) { put16(b, 26, 0xFFFF); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"cFiles past the end", [](std::string& b, const cabkit::Parsed&) { put16(b, 28, 0xFFFF); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"coffCabStart past the end", [](std::string& b, const cabkit::Parsed&) { put32(b, 36, 0x7FFFFFF0); }, true,
     cab::FDIERROR_CORRUPT_CABINET},
    {"cCFData too small", [](std::string& b, const cabkit::Parsed&) { put16(b, 40, 1); }, true, cab::FDIERROR_CORRUPT_CABINET},
    {"quantum", [](std::string& b, const cabkit::Parsed&) { put16(b, 42, cab::tcompTYPE_QUANTUM); }, true,
     cab::FDIERROR_BAD_COMPR_TYPE},
    {"lzx", [](std::string& b, const cabkit::Parsed&) { put16(b, 42, 0x1503); }, true, cab::FDIERROR_BAD_COMPR_TYPE},
    {"flipped csum",
     [](std::string& b, const cabkit::Parsed& p) { b[p.folders[0].blocks[1].offset] ^= 1; }, true,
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

TEST(CabinetReader, StopsAFileTableThatKeepsRestartingItsFolder)
{
    Scratch s;
    std::vector<cabkit::Source> sources = {{"big", cabkit::textData(2000000)}};
    for (int i = 0; i < 200; ++i)
        sources.push_back({"z", ""});
    cabkit::WriteOptions oneFolder;
    oneFolder.threshold = 0x7FFFFFF;
    const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), sources, oneFolder);
    ASSERT_TRUE(w.ok);
    std::string bytes = w.bytes;
    const cabkit::Parsed p = cabkit::parse(bytes);
    // One byte from the folder's end, then one from its start, and so on:
    // each pair would decode the whole 2 MB folder again.
    for (std::size_t i = 1; i < p.files.size(); ++i) {
        put32(bytes, p.files[i].offset, 1);
        put32(bytes, p.files[i].offset + 4, i % 2 ? 2000000 - 1 : 0);
    }
    std::ofstream(s.path("r.cab"), std::ios::binary | std::ios::trunc) << bytes;
    const cabkit::ReadResult r = cabkit::readCabinet(s.path("r.cab"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erfOper, cab::FDIERROR_CORRUPT_CABINET);
    // The first few restarts are still served.
    ASSERT_GT(r.entries.size(), 4u);
    EXPECT_EQ(r.entries[1].data, cabkit::textData(2000000).substr(2000000 - 1));
    EXPECT_EQ(r.entries[2].data, cabkit::textData(1));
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
