#include "components/bookcheck/Address.h"

namespace bookcheck::detail {

namespace {

inline bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isHex(char c)
{
    return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline int hexValue(char c)
{
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline bool isControlOrSpace(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}
inline bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'
// (tabs and line breaks do not count).
bool hasScheme(std::string_view a)
{
    bool first = true;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const char c = a[k];
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (first) {
            if (!isAlpha(c))
                return false;
            first = false;
            continue;
        }
        if (c == ':')
            return true;
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return false;
}

} // namespace

std::size_t addressStart(std::string_view value)
{
    std::size_t k = 0;
    while (k < value.size() && isControlOrSpace(value[k]))
        ++k;
    return k;
}

void resolve(std::string_view address, std::string_view folder, Target& t)
{
    t.kind = Target::Kind::Elsewhere;
    t.name.clear();
    t.hasFragment = false;
    t.fragment.clear();
    std::size_t b = addressStart(address), e = address.size();
    while (e > b && isControlOrSpace(address[e - 1]))
        --e;
    const std::string_view a = address.substr(b, e - b);
    // What comes before a ':' decides whether there is a scheme.
    if (hasScheme(a))
        return;
    const auto dropped = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    // "//host": the first two characters that count are slashes.
    {
        std::size_t k = 0, seen = 0;
        for (; k < a.size() && seen < 2; ++k) {
            if (dropped(a[k]))
                continue;
            if (!slash(a[k]))
                break;
            ++seen;
        }
        if (seen == 2)
            return;
    }
    // The path: up to '?' or '#', tabs and line breaks dropped, '\' as '/',
    // percent-decoded; the fragment after the first '#'.
    std::string& path = t.name; // built here, then turned into the name in place
    std::size_t k = 0;
    bool query = false;
    for (; k < a.size(); ++k) {
        const char c = a[k];
        if (c == '#')
            break;
        if (query || dropped(c))
            continue;
        if (c == '?') {
            query = true;
            continue;
        }
        if (c == '%' && k + 2 < a.size() && isHex(a[k + 1]) && isHex(a[k + 2])) {
            path += static_cast<char>(hexValue(a[k + 1]) * 16 + hexValue(a[k + 2]));
            k += 2;
            continue;
        }
        path += c == '\\' ? '/' : c;
    }
    if (k < a.size()) {
        t.hasFragment = true;
        for (++k; k < a.size(); ++k)
            if (!dropped(a[k]))
                t.fragment += a[k];
    }
    // The path is decoded before it is split, so "%2F" parts it as '/'
    // does, and "%2e%2e" is "..".
    if (path.empty()) {
        t.kind = Target::Kind::Self;
        return;
    }
    const bool root = path[0] == '/';
    // The parts, folder's first, each with a '/' after it; "." and empty
    // parts left out, ".." taking the part before it back.
    thread_local std::string joined;
    joined.clear();
    if (!root)
        joined.append(folder.data(), folder.size()); // "" or "a/b/": each part ends in '/'
    bool above = false;
    bool folderForm = false;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t end = path.find('/', from);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part = std::string_view(path).substr(from, end - from);
        const bool last = end == path.size();
        if (part == "..") {
            if (joined.empty()) {
                above = true;
            } else {
                // joined ends in '/': drop its last part.
                const std::size_t cut = joined.rfind('/', joined.size() - 2);
                joined.resize(cut == std::string::npos ? 0 : cut + 1);
            }
            folderForm = last;
        } else if (part.empty() || part == ".") {
            folderForm = last;
        } else {
            joined.append(part.data(), part.size());
            joined += '/';
            folderForm = false;
        }
        from = end + 1;
    }
    // joined ends in '/' after each part; a file's name has none at its end.
    if (!joined.empty() && !folderForm)
        joined.pop_back();
    path.swap(joined);
    t.kind = root ? Target::Kind::Root : above ? Target::Kind::Above : Target::Kind::File;
}

std::vector<SrcsetCandidate> srcsetCandidates(std::string_view v)
{
    std::vector<SrcsetCandidate> out;
    std::size_t k = 0;
    for (;;) {
        while (k < v.size() && (isHtmlSpace(v[k]) || v[k] == ','))
            ++k;
        if (k >= v.size())
            return out;
        const std::size_t start = k;
        while (k < v.size() && !isHtmlSpace(v[k]))
            ++k;
        std::size_t end = k;
        if (end > start && v[end - 1] == ',') {
            // "a.png," : the commas end the candidate, which has no descriptors.
            while (end > start && v[end - 1] == ',')
                --end;
            out.push_back({v.substr(start, end - start), start});
            continue;
        }
        out.push_back({v.substr(start, end - start), start});
        // Descriptors up to a comma outside parentheses.
        bool inParens = false;
        while (k < v.size()) {
            const char c = v[k];
            if (inParens) {
                if (c == ')')
                    inParens = false;
            } else if (c == '(') {
                inParens = true;
            } else if (c == ',') {
                ++k;
                break;
            }
            ++k;
        }
    }
}

} // namespace bookcheck::detail
