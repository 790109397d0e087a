#pragma once
// The order in which a project's rows are listed, and so the order of the
// files in a book: the workbench's list and pagora-build both order by this
// one implementation. It is the Unicode collation of the user's locale
// (ICU), case-sensitive with lower case first, punctuation not ignored,
// digits one by one; captions that collate equal are ordered by their UTF-16
// code units, and rows that are equal in both keep their order. The C and
// POSIX locales have no collation of their own and use the language-neutral
// one (that of en_US).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace book {

// Orders the rows of a book built without a list on screen (pagora-build).
// Normally as the workbench's list shows them: RowOrder of
// rowCollationLocale(). For a reproducible book (SOURCE_DATE_EPOCH set,
// book::sourceDateEpoch()) by the bytes of the UTF-8 paths instead, that is
// in Unicode code point order (upper case before lower): an order that no
// LANG or LC_ALL, and no version of the collation data, can change. Both
// are stable. Raises book::EBookError for a malformed SOURCE_DATE_EPOCH.
void sortRowPaths(std::vector<std::string>& rows);

// The locale whose collation orders the rows in a program without Qt: the
// value of LC_ALL, else LC_NUMERIC, else LANG (the variables that name Qt's
// default locale), as ICU's "ll_CC" without codeset or modifier; "en_US" for
// C, POSIX or none.
std::string rowCollationLocale();

class RowOrder {
public:
    // locale: ICU's "ll_CC" (rowCollationLocale(), or a Qt locale's name);
    // "C" and "POSIX" stand for "en_US".
    explicit RowOrder(const std::string& locale);
    ~RowOrder();
    RowOrder(const RowOrder&) = delete;
    RowOrder& operator=(const RowOrder&) = delete;

    // -1, 0 or 1 as caption a is listed before, equal to or after b.
    int compare(std::u16string_view a, std::u16string_view b) const;
    // The same for UTF-8 paths; bytes that are not UTF-8 are read as U+FFFD.
    int compare(const std::string& a, const std::string& b) const;
    bool less(const std::string& a, const std::string& b) const { return compare(a, b) < 0; }

    // The list order of texts: the indexes of texts, first listed first
    // (stable). Computes one collation key per text and sorts once.
    std::vector<std::size_t> order(const std::vector<std::u16string_view>& texts) const;
    // Sorts UTF-8 paths into list order (stable).
    void sort(std::vector<std::string>& paths) const;

private:
    // The collation's key of text: its bytes compare as the texts collate.
    std::string sortKey(std::u16string_view text) const;

    struct Collator;
    std::unique_ptr<Collator> collator_;
};

} // namespace book
