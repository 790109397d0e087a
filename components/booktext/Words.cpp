/*
 * Looks up which class a character belongs to and what it folds to, using the run tables from
 * Fold.inc, and builds the public fold and words on top of scanWords. Each class entry packs a
 * run's first code point above a two-bit class. Each fold run packs its first code point above an
 * eleven-bit length. A parallel operation word gives the op in its top three bits and a 29-bit
 * value below. Both lookups use a binary search for the last run starting at or before the code
 * point.
 */
#include "components/booktext/Words.h"

#include "components/booktext/BookText.h"

#include <algorithm>
#include <iterator>

namespace booktext::detail {

namespace {

#include "components/booktext/Fold.inc"

// The operation sits in the top three bits of a kFoldOps entry; any value from Text up selects the
// pool copy in the switch's default.
enum FoldOp : std::uint32_t { Delta = 0, Const = 1, Odd = 2, Even = 3, Text = 4 };
// Delta values are stored plus 2^28 so that downward offsets fit unsigned: a value of 2^28 + 32
// maps cp to cp + 32, and 2^28 - 32 maps it to cp - 32.
constexpr std::uint32_t kDeltaBias = 1u << 28;
constexpr std::uint32_t kValueMask = (1u << 29) - 1;

} // namespace

// The key cp << 2 | 3 is the largest entry a run starting at cp can have, so upper_bound lands on
// the first run starting after cp. It[-1] is then the run holding cp; a cp before every run is a
// Separator.
CharClass classOfWide(char32_t cp)
{
    // The last run that starts at or before cp.
    const std::uint32_t key = static_cast<std::uint32_t>(cp) << 2 | 3;
    const std::uint32_t* it = std::upper_bound(std::begin(kClassRuns), std::end(kClassRuns), key);
    if (it == std::begin(kClassRuns))
        return CharClass::Separator;
    return static_cast<CharClass>(it[-1] & 3);
}

void appendFoldedWide(std::string& out, char32_t cp)
{
    // Same search as classOfWide with the eleven length bits set; the found run still has to reach
    // cp, since runs hold (low bits + 1) code points, from 1 to 2048.
    const std::uint32_t key = static_cast<std::uint32_t>(cp) << 11 | 0x7FF;
    const std::uint32_t* it = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), key);
    if (it != std::begin(kFoldRuns)) {
        const std::size_t k = static_cast<std::size_t>(it - std::begin(kFoldRuns)) - 1;
        const std::uint32_t start = kFoldRuns[k] >> 11, length = (kFoldRuns[k] & 0x7FF) + 1;
        if (cp < start + length) {
            const std::uint32_t value = kFoldOps[k] & kValueMask;
            switch (kFoldOps[k] >> 29) {
            case Delta:
                utf8::append(out, static_cast<char32_t>(cp + value - kDeltaBias));
                return;
            case Const:
                utf8::append(out, static_cast<char32_t>(value));
                return;
            // Odd maps each code point to the odd one of its pair (4 to 5, 5 to 5); Even maps it
            // to the even one above or at it (5 to 6, 4 to 4).
            case Odd:
                utf8::append(out, cp | 1);
                return;
            case Even:
                utf8::append(out, (cp + 1) & ~char32_t(1));
                return;
            default:
                // Text appends a fixed byte string from kFoldPool: value >> 5 is its offset and
                // the low five bits its length, 0 to 31 bytes.
                out.append(kFoldPool + (value >> 5), value & 31);
                return;
            }
        }
    }
    // A code point in no fold run, or past the end of the run found, folds to itself.
    utf8::append(out, cp);
}

// Traced: "Hello, world\nre" gives " hello world\n re\n"; the last '\n' comes from scanWords
// ending a text that lacks one.
void appendWordStream(std::string_view text, std::string& out, std::string& scratch)
{
    scanWords(
        text, scratch,
        [&out](std::size_t, std::size_t, std::string_view folded) {
            out += ' ';
            out.append(folded.data(), folded.size());
            return true;
        },
        [&out] { out += '\n'; });
}

} // namespace booktext::detail

namespace booktext {

// Separators are copied unchanged rather than dropped, so only letters change and punctuation and
// spaces keep their places.
std::string fold(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        const std::size_t length = detail::charAt(text, i, &cp);
        if (detail::classOf(cp) == detail::CharClass::Separator)
            utf8::append(out, cp);
        else
            detail::appendFolded(out, cp);
        i += length;
    }
    return out;
}

// A word that folds to nothing is never passed to the callback, so it adds no empty string.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::string scratch;
    detail::scanWords(
        text, scratch,
        [&out](std::size_t, std::size_t, std::string_view folded) {
            out.emplace_back(folded);
            return true;
        },
        [] {});
    return out;
}

} // namespace booktext
