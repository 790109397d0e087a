#include "components/findreplace/FindReplace.h"

namespace findreplace {

bool findNext(TextTarget& target, const std::string& findText)
{
    if (findText.empty())
        return false;
    const std::int64_t from = target.selectionStart() + target.selectionLength();
    const std::int64_t length = target.textLength() - from;
    if (length <= 0)
        return false;
    const Range match = target.find(findText, from, length);
    if (!match.found())
        return false;
    target.select(match.start, match.end);
    return true;
}

ReplaceResult replace(TextTarget& target, const std::string& findText, const std::string& replaceText, bool all,
                      const std::function<bool()>& keepGoing)
{
    ReplaceResult result;
    for (;;) {
        if (target.selectedText() != findText) {
            result.searched = true;
            if (!findNext(target, findText)) {
                result.notFound = true;
                return result;
            }
        }
        // An empty find text equals an empty selection: nothing to replace.
        if (target.selectionLength() == 0)
            return result;
        target.replaceSelection(replaceText);
        ++result.replaced;
        if (!all)
            return result;
        if (keepGoing && !keepGoing())
            return result;
    }
}

} // namespace findreplace
