#include "platform/profile/profile.h"

#include "platform/files/Utf8.h"
#include "platform/files/files.h"

#include <cstdint>
#include <unordered_map>

namespace profile {

namespace {

std::string upper(const std::string& s)
{
    return files::upperAscii(s);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hex digits as a 32-bit pattern (so "FFFFFFFF" is -1); at most 8 digits.
bool parseHex(const std::string& digits, std::int32_t* out)
{
    if (digits.empty() || digits.size() > 8)
        return false;
    std::uint32_t v = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *out = static_cast<std::int32_t>(v);
    return true;
}

bool parseDecimal(const std::string& text, std::int32_t* out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<std::int64_t>(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

bool parseInteger(const std::string& text, IntegerRule rule, std::int32_t* out)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parseHex(text.substr(2), out);
    if (rule == IntegerRule::DecimalOrHexOrDollar) {
        std::size_t i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        if (i < text.size() && text[i] == '$') {
            std::int32_t v;
            if (!parseHex(text.substr(i + 1), &v))
                return false;
            *out = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
            return true;
        }
    }
    return parseDecimal(text, out);
}

// One line of the file. Key lines keep their key and value apart so a write
// can replace the value where it stands.
struct Line {
    std::string raw;     // the line as read (without its line end) or as last written
    bool isKey = false;
    std::string key;     // trimmed key as spelled in the file
    std::string value;   // trimmed value
};

struct Section {
    std::string headerUpper;           // upper-cased name; empty for lines before the first header
    bool hasHeader = false;
    std::string header;                // the header line as read
    std::vector<Line> lines;
    std::unordered_map<std::string, std::size_t> keys;  // upper key -> first line holding it
};

struct IniFile::Data {
    std::vector<Section> sections;                              // in file order; [0] is the preamble
    std::unordered_map<std::string, std::size_t> sectionIndex;  // upper name -> first section of that name

    const Section* find(const std::string& section) const
    {
        const auto it = sectionIndex.find(upper(section));
        return it == sectionIndex.end() ? nullptr : &sections[it->second];
    }
    const Line* findKey(const std::string& section, const std::string& key) const
    {
        const Section* s = find(section);
        if (!s)
            return nullptr;
        const auto it = s->keys.find(upper(key));
        return it == s->keys.end() ? nullptr : &s->lines[it->second];
    }

    void parse(const std::string& text)
    {
        sections.clear();
        sectionIndex.clear();
        sections.emplace_back();
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::size_t lineEnd = end;
            if (lineEnd > pos && text[lineEnd - 1] == '\r')
                --lineEnd;
            addLine(text.substr(pos, lineEnd - pos));
            pos = end + 1;
        }
    }

    void addLine(std::string raw)
    {
        std::size_t b = 0;
        while (b < raw.size() && isBlank(raw[b]))
            ++b;
        if (b < raw.size() && raw[b] == '[') {
            const std::size_t close = raw.find(']', b + 1);
            const std::string name =
                trim(raw.substr(b + 1, close == std::string::npos ? std::string::npos : close - b - 1));
            Section s;
            s.hasHeader = true;
            s.header = std::move(raw);
            s.headerUpper = upper(name);
            sectionIndex.emplace(s.headerUpper, sections.size());
            sections.push_back(std::move(s));
            return;
        }
        Section& s = sections.back();
        Line line;
        const std::size_t eq = raw.find('=');
        if (eq != std::string::npos && s.hasHeader) {
            line.isKey = true;
            line.key = trim(raw.substr(0, eq));
            line.value = trim(raw.substr(eq + 1));
            s.keys.emplace(upper(line.key), s.lines.size());
        }
        line.raw = std::move(raw);
        s.lines.push_back(std::move(line));
    }

    void write(const std::string& section, const std::string& key, const std::string& value)
    {
        const std::string su = upper(section);
        auto it = sectionIndex.find(su);
        if (it == sectionIndex.end()) {
            Section s;
            s.hasHeader = true;
            s.header = "[" + section + "]";
            s.headerUpper = su;
            it = sectionIndex.emplace(su, sections.size()).first;
            sections.push_back(std::move(s));
        }
        Section& s = sections[it->second];
        const std::string ku = upper(key);
        const auto k = s.keys.find(ku);
        if (k != s.keys.end()) {
            Line& line = s.lines[k->second];
            line.value = value;
            line.raw = line.key + "=" + value;
            return;
        }
        // A new key goes after the section's last non-blank line, so blank
        // lines that separate it from the next section stay after it.
        std::size_t at = s.lines.size();
        while (at > 0 && trim(s.lines[at - 1].raw).empty())
            --at;
        Line line;
        line.isKey = true;
        line.key = key;
        line.value = value;
        line.raw = key + "=" + value;
        s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        s.keys.emplace(ku, at);
    }

    std::string text() const
    {
        std::string out;
        for (const Section& s : sections) {
            if (s.hasHeader) {
                out += s.header;
                out += "\r\n";
            }
            for (const Line& line : s.lines) {
                out += line.raw;
                out += "\r\n";
            }
        }
        return out;
    }
};

IniFile::IniFile(std::string path, WriteMode mode) : path_(std::move(path)), mode_(mode), d_(std::make_unique<Data>())
{
    // Only a regular file is read: a FIFO or device in its place (a mistyped
    // name, /dev/zero) reads as empty instead of blocking or never ending.
    std::string text;
    files::readRegularFile(path_, &text);
    d_->parse(text);
}

IniFile::~IniFile() = default;

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const
{
    const Line* line = d_->findKey(section, key);
    if (!line)
        return def;
    return cutValue(line->value);
}

std::string cutValue(const std::string& value)
{
    if (value.size() <= kMaxValueLength)
        return value;
    std::size_t cut = kMaxValueLength;
    // When a well-formed UTF-8 character straddles the cut, cut before it
    // rather than leave its first bytes alone. Other bytes (single-byte
    // text) are cut where they stand.
    for (std::size_t lead = cut; lead > 0 && lead + 3 >= cut;) {
        --lead;
        if ((static_cast<unsigned char>(value[lead]) & 0xC0) == 0x80)
            continue;  // keep looking for the lead byte
        char32_t code;
        const std::size_t length = utf8::sequenceAt(value, lead, &code);
        if (length > 0 && lead + length > cut)
            cut = lead;
        break;
    }
    return value.substr(0, cut);
}

std::int32_t IniFile::readInteger(const std::string& section, const std::string& key, std::int32_t def,
                                  IntegerRule rule) const
{
    const Line* line = d_->findKey(section, key);
    if (!line)
        return def;
    std::int32_t v;
    return parseInteger(readString(section, key, std::string()), rule, &v) ? v : def;
}

bool IniFile::sectionExists(const std::string& section) const
{
    return d_->find(section) != nullptr;
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const
{
    return d_->findKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::readSection(const std::string& section) const
{
    std::vector<std::string> keys;
    const Section* s = d_->find(section);
    if (!s)
        return keys;
    for (std::size_t i = 0; i < s->lines.size(); ++i) {
        const Line& line = s->lines[i];
        if (line.isKey && s->keys.at(upper(line.key)) == i)
            keys.push_back(line.key);
    }
    return keys;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    d_->write(section, key, value);
    dirty_ = true;
    if (mode_ == WriteMode::Immediate)
        updateFile();
}

void IniFile::writeInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::updateFile()
{
    if (!dirty_)
        return;
    try {
        files::replaceFileAtomically(path_, d_->text());
    } catch (const files::EFileError& e) {
        throw EIniFileException(e.what());
    }
    dirty_ = false;
}

std::string IniFile::text() const
{
    return d_->text();
}

} // namespace profile
