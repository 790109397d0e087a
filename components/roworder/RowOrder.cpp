/*
 * Orders captions and UTF-8 row paths by the ICU collation of a locale name, breaking collation
 * ties by UTF-16 code units and then by input position. The constructor opens and configures one
 * collator, which the nested Collator owns and closes. compare goes through ucol_strcoll for
 * single pairs. order builds one sort key per text and stable-sorts indexes, and sort applies that
 * to paths. sortRowPaths picks plain byte order when sourceDateEpoch() is set, and otherwise the
 * order of rowCollationLocale().
 */
#include "components/roworder/RowOrder.h"

#include "components/bookbuild/BookBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace book {

std::string rowCollationLocale()
{
    // Stays empty when none of the variables is set or all are empty, and so falls through to
    // "en_US".
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            name = value;
            break;
        }
    }
    // "de_DE.UTF-8@euro" -> "de_DE"
    name = name.substr(0, name.find_first_of(".@"));
    // "C.UTF-8" also ends up here, because cutting at '.' leaves "C".
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US";
    return name;
}

// Sole owner of the ICU handle, which stays null when no collator could be opened; held by
// unique_ptr, so RowOrder cannot be copied.
struct RowOrder::Collator {
    UCollator* handle = nullptr;
    ~Collator()
    {
        if (handle)
            ucol_close(handle);
    }
};

RowOrder::RowOrder(const std::string& locale) : collator_(std::make_unique<Collator>())
{
    const std::string name = (locale.empty() || locale == "C" || locale == "POSIX") ? "en_US" : locale;
    UErrorCode status = U_ZERO_ERROR;
    collator_->handle = ucol_open(name.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        // If even the root collation fails, handle stays null: compare then orders by code units
        // alone and sortKey returns empty keys.
        collator_->handle = ucol_open("", &status); // the root collation
    }
    if (!collator_->handle)
        return;
    // Normalised, case-sensitive (tertiary strength), digits compared one by
    // one, punctuation significant.
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator_->handle, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator_->handle, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    // With numeric collation off, "10" sorts before "9" because '1' is weighed before '9'.
    ucol_setAttribute(collator_->handle, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    // Non-ignorable makes spaces and punctuation carry primary weight instead of being skipped.
    ucol_setAttribute(collator_->handle, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

RowOrder::~RowOrder() = default;

void sortRowPaths(std::vector<std::string>& rows)
{
    // std::string compares its bytes as unsigned char: UTF-8 in code point order.
    if (sourceDateEpoch())
        std::stable_sort(rows.begin(), rows.end());
    else
        RowOrder(rowCollationLocale()).sort(rows);
}

namespace {

std::u16string toUtf16(const std::string& text)
{
    // UTF-8 never needs more UTF-16 units than it has bytes, so this size always holds the result
    // plus a terminator.
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // On failure the text becomes empty, so it sorts like an empty caption.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

const UChar* chars(std::u16string_view text)
{
    return reinterpret_cast<const UChar*>(text.data());
}

int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

int RowOrder::compare(std::u16string_view a, std::u16string_view b) const
{
    if (collator_->handle) {
        const UCollationResult r = ucol_strcoll(collator_->handle, chars(a), static_cast<int32_t>(a.size()), chars(b),
                                                static_cast<int32_t>(b.size()));
        if (r != UCOL_EQUAL)
            return r == UCOL_LESS ? -1 : 1;
    }
    // Also the tie-break: precomposed "é" (U+00E9) and "e"+U+0301 collate equal under
    // normalisation, and U+0065 < U+00E9 puts the decomposed form first.
    return sign(a.compare(b));
}

int RowOrder::compare(const std::string& a, const std::string& b) const
{
    return compare(std::u16string_view(toUtf16(a)), std::u16string_view(toUtf16(b)));
}

std::string RowOrder::sortKey(std::u16string_view text) const
{
    if (!collator_->handle)
        return {};
    // First guess at the key size; if ICU reports a larger need, the loop retries once with
    // exactly that many bytes.
    std::string key(64 + text.size() * 4, '\0');
    for (;;) {
        const int32_t needed =
            ucol_getSortKey(collator_->handle, chars(text), static_cast<int32_t>(text.size()),
                            reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        // A failed key comes back empty, and all empty keys tie, so those texts fall back to code
        // unit order.
        if (needed <= 0)
            return {};
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed));
            return key;
        }
        key.assign(static_cast<std::size_t>(needed), '\0');
    }
}

std::vector<std::size_t> RowOrder::order(const std::vector<std::u16string_view>& texts) const
{
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (std::u16string_view text : texts)
        keys.push_back(sortKey(text));
    std::vector<std::size_t> indexes(texts.size());
    std::iota(indexes.begin(), indexes.end(), std::size_t(0));
    // Keys compare as unsigned bytes (std::char_traits<char> compares as memcmp).
    std::stable_sort(indexes.begin(), indexes.end(), [&](std::size_t a, std::size_t b) {
        const int byKey = keys[a].compare(keys[b]);
        if (byKey != 0)
            return byKey < 0;
        // Only texts whose keys are byte-equal reach here; equal texts return false both ways, so
        // stable_sort keeps their input order.
        return texts[a] < texts[b];
    });
    return indexes;
}

void RowOrder::sort(std::vector<std::string>& paths) const
{
    // The UTF-16 copies must outlive views and the call to order, because the views point into
    // them.
    std::vector<std::u16string> texts;
    texts.reserve(paths.size());
    for (const std::string& path : paths)
        texts.push_back(toUtf16(path));
    std::vector<std::u16string_view> views(texts.begin(), texts.end());
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (std::size_t i : order(views))
        sorted.push_back(std::move(paths[i]));
    paths = std::move(sorted);
}

} // namespace book
