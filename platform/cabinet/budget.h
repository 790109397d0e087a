#pragma once
// The decoding budget of one pass of the cabinet reader.
//
// A hostile CFFILE/CFFOLDER table can make the reader decode the same CFDATA
// blocks again and again: many folders starting at the same block, files
// that restart their folder, files far into a folder of highly compressible
// blocks. The file table's own sizes and offsets prove nothing, so the
// budget is based on the input actually consumed instead.
//
// Each decoded block is charged with the cabinet bytes it occupies. Bytes not
// decoded before in this pass are fresh, and deflate turns one input byte
// into at most 1032 output bytes, so a block's output up to 1032 times its
// fresh bytes is what a single in-order pass over the cabinet costs anyway
// (a block read for the first time always gets its whole output). The rest
// is repeated work, which may not exceed a fixed allowance plus twice the
// bytes handed out to files. Skipping forward inside a folder decodes blocks
// like any other read, so it is charged the same way. A block costs at least
// as much as a whole one, however little it holds: setting up its 32 KiB
// history is work too, and blocks of one byte must not be cheap to repeat.
#include <cstdint>
#include <map>

namespace cab {

class DecodeBudget {
public:
    static constexpr std::uint64_t kMaxRatio = 1032;                     // deflate output per input byte
    static constexpr std::uint64_t kAllowance = std::uint64_t(64) << 20; // repeated work always allowed
    static constexpr std::uint64_t kBlockCost = 32768;                   // least cost of one block

    // Charges one block occupying cabinet bytes [start, end) that decodes to
    // cbUncomp bytes. False when the pass has done too much repeated work;
    // the block must then not be decoded.
    bool charge(std::uint64_t start, std::uint64_t end, std::uint64_t cbUncomp);
    // Marks [start, end) as read; true when none of it was read before.
    bool claim(std::uint64_t start, std::uint64_t end) { return cover(start, end) == end - start; }
    // Counts n bytes handed out to a file.
    void deliver(std::uint64_t n) { delivered_ += n; }

    std::uint64_t decoded() const { return decoded_; } // output bytes of the blocks charged
    std::uint64_t repeated() const { return repeated_; }

private:
    // Marks [start, end) as read; returns how many of its bytes were not yet.
    std::uint64_t cover(std::uint64_t start, std::uint64_t end);

    std::map<std::uint64_t, std::uint64_t> covered_; // disjoint ranges: start -> end
    std::uint64_t decoded_ = 0;
    std::uint64_t repeated_ = 0;
    std::uint64_t delivered_ = 0;
};

} // namespace cab
