/*
 * Builds the stored key for a book's reading place and checks a saved page name before reopening
 * it; the three functions share no state and need no call order.
 */
#include "components/bookfiles/ReadingPlace.h"

#include "platform/files/files.h"

#include <algorithm>
#include <sys/stat.h>

namespace bookfiles {

namespace {

void appendEscaped(std::string& key, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '%':
            key += "%25";
            break;
        case '/':
            key += "%2F";
            break;
        case '\\':
            key += "%5C";
            break;
        case '|':
            key += "%7C";
            break;
        default:
            key += c;
        }
    }
    // The closing '|' marks where a part ends, and every '|' inside the text is escaped, so
    // caption "a|" with title "b" gives "a%7C|b|", which can never match caption "a" with title
    // "|b".
    key += '|';
}

} // namespace

std::string readingPlaceKey(const std::string& caption, const std::string& title, const std::string& archivePath)
{
    struct stat st;
    std::string key;
    appendEscaped(key, caption);
    appendEscaped(key, title);
    return key + std::to_string(stat(archivePath.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1LL);
}

std::string pageInside(const std::string& extractDir, const std::string& path)
{
    return path.size() > extractDir.size() && path.compare(0, extractDir.size(), extractDir) == 0
               ? path.substr(extractDir.size())
               : std::string();
}

std::string pageToOpen(const std::string& extractDir, const std::string& kept, const std::string& mainPage)
{
    // Each step of the name: none may be "..".
    for (std::size_t at = 0; at <= kept.size();) {
        // Each step runs from at to the next '/' or to the end, so "a/../b" is refused at its
        // second step.
        const std::size_t end = std::min(kept.find('/', at), kept.size());
        if (kept.compare(at, end - at, "..") == 0)
            return mainPage;
        at = end + 1;
    }
    // An empty name or an absolute one also falls back to mainPage.
    return !kept.empty() && kept[0] != '/' && files::fileExists(extractDir + kept) ? kept : mainPage;
}

} // namespace bookfiles
