#pragma once
// The order in which the workbench lists a project's rows, and so the order
// of the files in a book, for pagora-build, which has no Qt: the Unicode
// collation of the user's locale (through ICU, as the workbench's list does),
// case-sensitive with lower case first, punctuation not ignored, digits one by
// one; captions that collate equal are ordered by their UTF-16 code units.
// The C and POSIX locales have no collation of their own and use the
// language-neutral one (that of en_US), as the workbench does.
#include <memory>
#include <string>
#include <vector>

namespace book {

// The locale whose collation orders the rows: the value of LC_ALL, else
// LC_NUMERIC, else LANG (the variables that name Qt's default locale), as
// ICU's "ll_CC" without codeset or modifier; "en_US" for C, POSIX or none.
std::string rowCollationLocale();

class RowOrder {
public:
    // locale as rowCollationLocale() gives it.
    explicit RowOrder(const std::string& locale);
    ~RowOrder();
    RowOrder(const RowOrder&) = delete;
    RowOrder& operator=(const RowOrder&) = delete;

    // True when the row with caption a is listed before the one with b.
    // Paths are UTF-8; bytes that are not are read as U+FFFD.
    bool less(const std::string& a, const std::string& b) const;
    // Sorts paths into list order (stable: equal paths keep their order).
    void sort(std::vector<std::string>& paths) const;

private:
    struct Collator;
    std::unique_ptr<Collator> collator_;
};

} // namespace book
