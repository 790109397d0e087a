/*
 * Orders project rows by the ICU collation of a locale, with a fallback to UTF-16 code-unit order.
 * rowCollationLocale picks the locale from the environment, and the constructor opens a collator
 * for it. If that open fails, the constructor opens the root collation instead, then sets the
 * comparison attributes. less turns both UTF-8 strings into UTF-16 and asks the collator. When the
 * collator calls them equal, or no collator could be opened, it compares code units. sort runs a
 * stable sort with less. Collator owns the ICU handle and closes it when the RowOrder is
 * destroyed.
 */
#include "tools/RowOrder.h"

#include <algorithm>
#include <cstdlib>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace book {

std::string rowCollationLocale()
{
    std::string name;
    // The first variable that is set and not empty wins.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            name = value;
            break;
        }
    }
    // "de_DE.UTF-8@euro" -> "de_DE"
    name = name.substr(0, name.find_first_of(".@"));
    // For example, LANG=C.UTF-8 is cut to "C" above and so gives "en_US".
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US";
    return name;
}

// RowOrder cannot be copied, so each handle is closed exactly once.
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
    UErrorCode status = U_ZERO_ERROR;
    collator_->handle = ucol_open(locale.c_str(), &status);
    // Only a hard failure falls back to the root collation. A warning status keeps the handle ICU
    // returned.
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_->handle = ucol_open("", &status);  // the root collation
    }
    // If both opens fail, the handle stays null and less orders by code units alone.
    if (!collator_->handle)
        return;
    // The list's collator: normalised, case-sensitive (tertiary strength),
    // digits compared one by one, punctuation significant.
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator_->handle, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator_->handle, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(collator_->handle, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator_->handle, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

RowOrder::~RowOrder() = default;

namespace {

std::u16string toUtf16(const std::string& text)
{
    // A UTF-8 string never needs more UTF-16 units than it has bytes, so one unit per byte plus
    // one spare is enough.
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // On a conversion error the result is empty, so that string sorts like an empty caption.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

} // namespace

bool RowOrder::less(const std::string& a, const std::string& b) const
{
    const std::u16string ua = toUtf16(a);
    const std::u16string ub = toUtf16(b);
    if (collator_->handle) {
        const UCollationResult r =
            ucol_strcoll(collator_->handle, reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
                         reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()));
        // Strings the collator calls equal fall through to the code-unit comparison, so less stays
        // a strict order.
        if (r != UCOL_EQUAL)
            return r == UCOL_LESS;
    }
    // std::u16string compares code unit by code unit.
    return ua < ub;
}

void RowOrder::sort(std::vector<std::string>& paths) const
{
    // Because the sort is stable, paths that are not less either way keep their input order.
    std::stable_sort(paths.begin(), paths.end(),
                     [this](const std::string& a, const std::string& b) { return less(a, b); });
}

} // namespace book
