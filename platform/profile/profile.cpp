#include "platform/profile/profile.h"

#include "platform/files/Utf8.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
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

// A key line, or a run of other lines. A key line keeps where its '='
// stands, so that a read takes its value and a write replaces it where it
// stands. Every other line (blank, a comment, a key repeated after its first
// line, anything in a section whose name came before) is never read or
// written on its own: consecutive ones of a kind are kept as one run, their
// lines joined by CR LF, so that a file of millions of such lines costs about
// its own size rather than a record for each (LF between them, CR LF in
// the file).
struct Line {
    enum class Kind : unsigned char { Key, Other, Blank };
    std::string raw;    // the line as read (without its line end) or as last written; a run's lines
    std::size_t eq = 0; // Key: where its '=' stands in raw
    Kind kind = Kind::Other;

    std::string key() const { return trim(raw.substr(0, eq)); }
    std::string value() const { return trim(raw.substr(eq + 1)); }
};

struct Section {
    std::string headerUpper; // upper-cased name; empty for lines before the first header
    bool hasHeader = false;
    bool shadowed = false; // a later section of a name already seen: never read or written
    std::string header;    // the header line as read
    std::vector<Line> lines;
    std::unordered_map<std::string, std::size_t> keys; // upper key -> its key line
};

struct IniFile::Data {
    std::vector<Section> sections;                             // in file order; [0] is the preamble
    std::unordered_map<std::string, std::size_t> sectionIndex; // upper name -> first section of that name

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
            addLine(std::string_view(text).substr(pos, lineEnd - pos));
            pos = end + 1;
        }
    }

    // Adds a line that no read or write reaches to the end of s: to the run
    // of its kind there, or as a new run.
    static void addOther(Section& s, std::string_view raw)
    {
        const bool blank = std::all_of(raw.begin(), raw.end(), isBlank);
        const Line::Kind kind = blank ? Line::Kind::Blank : Line::Kind::Other;
        if (!s.lines.empty() && s.lines.back().kind == kind) {
            // LF stands between a run's lines (no line holds one); the file
            // gets CR LF there, as after every line.
            s.lines.back().raw += '\n';
            s.lines.back().raw += raw;
            return;
        }
        Line line;
        line.kind = kind;
        line.raw = std::string(raw);
        s.lines.push_back(std::move(line));
    }

    void addLine(std::string_view raw)
    {
        std::size_t b = 0;
        while (b < raw.size() && isBlank(raw[b]))
            ++b;
        if (b < raw.size() && raw[b] == '[') {
            const std::size_t close = raw.find(']', b + 1);
            const std::string name =
                trim(std::string(raw.substr(b + 1, close == std::string::npos ? std::string::npos : close - b - 1)));
            std::string nameUpper = upper(name);
            const bool seen = sectionIndex.count(nameUpper) != 0;
            // A section of a name already seen is never read or written:
            // it joins the shadowed section before it, if there is one.
            if (seen && sections.back().shadowed) {
                addOther(sections.back(), raw);
                return;
            }
            Section s;
            s.hasHeader = true;
            s.shadowed = seen;
            s.header = std::string(raw);
            s.headerUpper = std::move(nameUpper);
            if (!seen)
                sectionIndex.emplace(s.headerUpper, sections.size());
            sections.push_back(std::move(s));
            return;
        }
        Section& s = sections.back();
        const std::size_t eq = raw.find('=');
        if (eq != std::string::npos && s.hasHeader && !s.shadowed) {
            std::string keyUpper = upper(trim(std::string(raw.substr(0, eq))));
            if (s.keys.count(keyUpper) == 0) {
                s.keys.emplace(std::move(keyUpper), s.lines.size());
                Line line;
                line.kind = Line::Kind::Key;
                line.raw = std::string(raw);
                line.eq = eq;
                s.lines.push_back(std::move(line));
                return;
            }
        }
        addOther(s, raw);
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
            const std::string spelled = line.key();
            line.raw = spelled + "=" + value;
            line.eq = spelled.size();
            return;
        }
        // A new key goes after the section's last non-blank line, so blank
        // lines that separate it from the next section stay after it.
        std::size_t at = s.lines.size();
        while (at > 0 && s.lines[at - 1].kind == Line::Kind::Blank)
            --at;
        Line line;
        line.kind = Line::Kind::Key;
        line.raw = key + "=" + value;
        line.eq = key.size();
        s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        s.keys.emplace(ku, at);
    }

    std::string text() const
    {
        // Sized first: the text of a large file is made once, not grown.
        std::size_t size = 0;
        for (const Section& s : sections) {
            size += s.hasHeader ? s.header.size() + 2 : 0;
            for (const Line& line : s.lines)
                size +=
                    line.raw.size() + 2 + static_cast<std::size_t>(std::count(line.raw.begin(), line.raw.end(), '\n'));
        }
        std::string out;
        out.reserve(size);
        for (const Section& s : sections) {
            if (s.hasHeader) {
                out += s.header;
                out += "\r\n";
            }
            for (const Line& line : s.lines) {
                if (line.kind == Line::Kind::Key) {
                    out += line.raw;
                } else {
                    for (const char c : line.raw) {
                        if (c == '\n')
                            out += '\r';
                        out += c;
                    }
                }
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
    return cutValue(line->value());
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
            continue; // keep looking for the lead byte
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
        if (line.kind == Line::Kind::Key)
            keys.push_back(line.key());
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

namespace {

// Reads the lines of an INI file one byte at a time for one section's keys,
// keeping of each line only what those need: whether it is a header and its
// name, or its key and the start of its value. A name longer than every name
// looked for is only marked as such; a value is kept up to
// kMaxValueLength + 4 bytes, enough for cutValue to cut it as it would cut
// the whole value. Blanks are counted, not stored, until something follows
// them, so trailing blanks cost nothing however many there are.
class SectionScanner {
public:
    SectionScanner(const std::string& section, const std::vector<std::string>& keys)
        : section_(upper(section)), out_{std::vector<bool>(keys.size()), std::vector<std::string>(keys.size())}
    {
        // A name longer than every name looked for cannot be one of them.
        nameLimit_ = section_.size();
        for (const std::string& key : keys) {
            keys_.push_back(upper(key));
            nameLimit_ = std::max(nameLimit_, key.size());
        }
        ++nameLimit_;
    }

    // Takes the next byte of the file; false once nothing more can be found.
    bool take(char c)
    {
        if (pendingCR_) {
            pendingCR_ = false;
            if (c == '\n')
                return endLine();
            add('\r');
        }
        if (c == '\n')
            return endLine();
        // A CR ends a line only right before its LF (or the file's end).
        if (c == '\r')
            pendingCR_ = true;
        else
            add(c);
        return true;
    }
    // The file has ended.
    SectionValues finish()
    {
        endLine();
        return std::move(out_);
    }

private:
    enum class Phase { Lead, Header, HeaderEnd, Key, Value };
    static constexpr std::size_t kMaxValue = kMaxValueLength + 4;

    void add(char c)
    {
        switch (phase_) {
        case Phase::Lead:
            if (isBlank(c))
                return;
            if (c == '[') {
                phase_ = Phase::Header;
                return;
            }
            phase_ = Phase::Key;
            [[fallthrough]];
        case Phase::Key:
            if (c == '=') {
                phase_ = Phase::Value;
                nameBlanks_ = 0;
                return;
            }
            nameLong_ = !append(name_, nameBlanks_, nameBlankBytes_, c, nameLimit_) || nameLong_;
            return;
        case Phase::Header:
            if (c == ']') {
                phase_ = Phase::HeaderEnd;
                return;
            }
            nameLong_ = !append(name_, nameBlanks_, nameBlankBytes_, c, nameLimit_) || nameLong_;
            return;
        case Phase::HeaderEnd:
            return;
        case Phase::Value:
            append(value_, valueBlanks_, valueBlankBytes_, c, kMaxValue);
            return;
        }
    }
    // Appends c to text after the blanks seen since its last other byte (kept
    // as they were, up to limit of them), while text is shorter than limit.
    // Blanks before the first byte are dropped. Returns false when the text
    // does not fit in limit bytes.
    static bool append(std::string& text, std::size_t& blanks, std::string& blankBytes, char c, std::size_t limit)
    {
        if (isBlank(c)) {
            if (!text.empty()) {
                ++blanks;
                if (blankBytes.size() < limit)
                    blankBytes += c;
            }
            return true;
        }
        const bool fits = text.size() + blanks + 1 <= limit;
        if (text.size() < limit)
            text.append(blankBytes, 0, std::min(blankBytes.size(), limit - text.size()));
        blanks = 0;
        blankBytes.clear();
        if (text.size() < limit)
            text += c;
        return fits;
    }

    bool endLine()
    {
        if (phase_ == Phase::Header || phase_ == Phase::HeaderEnd) {
            // The first section of the name is the one read; the next header
            // after it ends the reading.
            if (inSection_)
                done_ = true;
            else if (!seenSection_ && !nameLong_ && files::equalsIgnoringAsciiCase(name_, section_))
                inSection_ = seenSection_ = true;
        } else if (phase_ == Phase::Value && inSection_ && !nameLong_) {
            for (std::size_t i = 0; i < keys_.size(); ++i)
                if (!out_.found[i] && files::equalsIgnoringAsciiCase(name_, keys_[i])) {
                    out_.found[i] = true;
                    out_.values[i] = cutValue(value_);
                    ++foundCount_;
                }
        }
        phase_ = Phase::Lead;
        name_.clear();
        value_.clear();
        nameBlankBytes_.clear();
        valueBlankBytes_.clear();
        nameBlanks_ = valueBlanks_ = 0;
        nameLong_ = false;
        if (foundCount_ == keys_.size())
            done_ = true;
        return !done_;
    }

    std::string section_;
    std::vector<std::string> keys_;
    SectionValues out_;
    Phase phase_ = Phase::Lead;
    std::string name_, value_, nameBlankBytes_, valueBlankBytes_;
    std::size_t nameLimit_ = 0, nameBlanks_ = 0, valueBlanks_ = 0, foundCount_ = 0;
    bool nameLong_ = false, pendingCR_ = false, inSection_ = false, seenSection_ = false, done_ = false;
};

} // namespace

SectionValues readSectionValues(const std::string& path, const std::string& section,
                                const std::vector<std::string>& keys)
{
    SectionScanner scanner(section, keys);
    const int fd = files::openRegular(path, O_RDONLY);
    if (fd < 0)
        return scanner.finish();
    char buffer[1 << 16];
    bool more = true;
    long n;
    while (more && (n = files::readFd(fd, buffer, sizeof buffer)) > 0)
        for (long i = 0; i < n && more; ++i)
            more = scanner.take(buffer[i]);
    ::close(fd);
    return scanner.finish();
}

} // namespace profile
