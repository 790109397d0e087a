// libFuzzer target for the INI reader and the project loader: the input is
// the bytes of a file. It is written into a private scratch folder and then
//  - read as an IniFile, probing the sections its header lines name (and the
//    project's own sections) and every key they hold, and read again from its
//    own text(), which must give the same text and the same answers; the
//    one-pass reading of a section's keys must give IniFile's answers;
//  - loaded with readProject, saved with writeProject over a copy of itself
//    and into an empty file, and loaded again, which must give the same rows;
//  - its site folder read, saved with the rows into an empty file beside it,
//    and read again, which must give the same folder (or be refused, for a
//    folder name a project file cannot hold).
// Any broken property prints what differs and aborts, so libFuzzer keeps the
// input.
#include "components/project/ProjectFile.h"
#include "platform/profile/profile.h"
#include "tests/fuzz/FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what)
{
    fuzzing::fail("project_fuzz", what);
}

// The text with every byte outside printable ASCII as \xNN, for messages.
std::string shown(const std::string& s)
{
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

const std::string& scratchFolder()
{
    return fuzzing::scratchFolder("project_fuzz");
}

void emptyScratch()
{
    for (const fs::directory_entry& entry : fs::directory_iterator(scratchFolder()))
        fs::remove_all(entry.path());
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        fail("cannot write " + path);
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string flipCase(std::string s, bool toUpper)
{
    for (char& c : s) {
        if (toUpper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!toUpper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The lines of the text as the file gives them: split at LF, one CR before
// it dropped.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::size_t cut = end;
        if (cut > pos && text[cut - 1] == '\r')
            --cut;
        lines.push_back(text.substr(pos, cut - pos));
        pos = end + 1;
    }
    return lines;
}

std::string trimBlanks(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The sections to probe, once each ignoring case: the name of every header
// line ("[name]" after optional blanks), then the project's own sections.
struct Sections {
    std::vector<std::string> names;
    std::size_t fromHeaders = 0; // names[0..fromHeaders) come from header lines
};

Sections sectionNames(const std::vector<std::string>& lines)
{
    Sections out;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::string& name) {
        if (seen.insert(flipCase(name, true)).second)
            out.names.push_back(name);
    };
    for (const std::string& line : lines) {
        const std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] != '[')
            continue;
        const std::size_t close = line.find(']', b + 1);
        add(trimBlanks(line.substr(b + 1, close == std::string::npos ? std::string::npos : close - b - 1)));
    }
    out.fromHeaders = out.names.size();
    for (const char* name : {"Header", "Files", "Sizes", "Options"})
        add(name);
    return out;
}

// What one IniFile answers for the probed sections: for each, whether it
// exists, its key names and each key's value.
struct Answers {
    std::vector<bool> exists;
    std::vector<std::vector<std::string>> keys;
    std::vector<std::vector<std::string>> values;
    bool operator==(const Answers& o) const { return exists == o.exists && keys == o.keys && values == o.values; }
};

Answers probe(const profile::IniFile& ini, const Sections& sections)
{
    Answers a;
    for (std::size_t i = 0; i < sections.names.size(); ++i) {
        const std::string& s = sections.names[i];
        const bool exists = ini.sectionExists(s);
        // Every header line makes a section, whatever follows it.
        if (i < sections.fromHeaders && !exists)
            fail("no section " + shown(s) + " though a header line names it");
        if (exists != ini.sectionExists(flipCase(s, true)) || exists != ini.sectionExists(flipCase(s, false)))
            fail("section " + shown(s) + " exists in one case and not another");

        const std::vector<std::string> keys = ini.readSection(s);
        if (!exists && !keys.empty())
            fail("readSection lists keys of the missing section " + shown(s));
        std::unordered_set<std::string> seenKeys;
        std::vector<std::string> values;
        for (const std::string& k : keys) {
            // Keys are listed once each, by their first occurrence.
            if (!seenKeys.insert(flipCase(k, true)).second)
                fail("readSection of " + shown(s) + " lists " + shown(k) + " twice");
            if (!ini.valueExists(s, k))
                fail("key " + shown(k) + " listed in " + shown(s) + " does not exist");
            // A key that exists never gives the default, and names match
            // without regard to ASCII case.
            const std::string v = ini.readString(s, k, "\x01");
            if (ini.readString(s, k, "\x02") != v)
                fail("readString gives the default for the listed key " + shown(k) + " in " + shown(s));
            if (ini.readString(flipCase(s, true), flipCase(k, false), "\x01") != v ||
                ini.readString(flipCase(s, false), flipCase(k, true), "\x01") != v)
                fail("readString of " + shown(s) + "/" + shown(k) + " depends on case");
            if (v.size() > profile::kMaxValueLength)
                fail("readString gives " + std::to_string(v.size()) + " bytes for " + shown(k));
            // readInteger is parseInteger on the string value, else the default.
            for (const auto rule : {profile::IntegerRule::DecimalOrHex, profile::IntegerRule::DecimalOrHexOrDollar}) {
                std::int32_t n = 12345;
                const bool parsed = profile::parseInteger(v, rule, &n);
                if (ini.readInteger(s, k, 12345, rule) != (parsed ? n : 12345))
                    fail("readInteger of " + shown(k) + " = " + shown(v) + " disagrees with parseInteger");
            }
            values.push_back(v);
        }
        // A key that is not there gives the default.
        const std::string missing = "\x7f missing \x7f";
        if (!ini.valueExists(s, missing) && ini.readString(s, missing, "def") != "def")
            fail("readString of a missing key in " + shown(s) + " does not give the default");
        a.exists.push_back(exists);
        a.keys.push_back(keys);
        a.values.push_back(values);
    }
    return a;
}

// The one-pass reading of a section's keys (what settings files are read
// with) agrees with IniFile on every probed section: each listed key, with
// its name in another case, and a key that is missing.
void checkSectionValues(const std::string& input, const profile::IniFile& ini, const Sections& sections,
                        const Answers& answers)
{
    for (std::size_t i = 0; i < sections.names.size(); ++i) {
        std::vector<std::string> keys;
        for (const std::string& k : answers.keys[i]) {
            keys.push_back(k);
            keys.push_back(flipCase(k, true));
        }
        keys.push_back("\x7f missing \x7f");
        const profile::SectionValues read = profile::readSectionValues(input, sections.names[i], keys);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const bool exists = ini.valueExists(sections.names[i], keys[k]);
            const std::string value = ini.readString(sections.names[i], keys[k], "");
            if (read.found[k] != exists || read.values[k] != value)
                fail("readSectionValues of " + shown(sections.names[i]) + "/" + shown(keys[k]) + " gives " +
                     (read.found[k] ? shown(read.values[k]) : "nothing") + ", IniFile " +
                     (exists ? shown(value) : "nothing"));
        }
    }
}

void checkIni(const std::string& input, const std::string& bytes)
{
    const Sections sections = sectionNames(linesOf(bytes));
    const profile::IniFile ini(input);
    const Answers first = probe(ini, sections);
    checkSectionValues(input, ini, sections, first);

    // Parsing is idempotent on its own output: what text() gives, read
    // again, gives the same text and the same answers. This guards against
    // a line that text() writes out but the parser splits, joins or reads
    // differently (line ends, blanks, headers).
    const std::string text = ini.text();
    const std::string again = scratchFolder() + "/again.ini";
    writeBytes(again, text);
    const profile::IniFile ini2(again);
    if (ini2.text() != text)
        fail("text() read again changes: " + shown(text) + " became " + shown(ini2.text()));
    if (!(probe(ini2, sections) == first))
        fail("the text() of " + shown(bytes) + " reads differently from the file itself");
}

std::string shown(const std::vector<project::Row>& rows)
{
    std::ostringstream out;
    out << rows.size() << " rows";
    for (std::size_t i = 0; i < rows.size(); ++i)
        out << "\n  " << i << ": " << shown(rows[i].path) << " " << shown(rows[i].size);
    return out.str();
}

bool sameRows(const std::vector<project::Row>& a, const std::vector<project::Row>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].size != b[i].size)
            return false;
    return true;
}

// In a private scratch folder a write has nothing to fail on, so an
// EIniFileException here is a fault too.
void save(const std::string& path, const std::vector<project::Row>& rows)
{
    try {
        project::writeProject(path, rows);
    } catch (const profile::EIniFileException& e) {
        fail(std::string("writeProject threw: ") + e.what());
    }
}

void checkProject(const std::string& input, const std::string& bytes)
{
    const std::vector<project::Row> rows = project::readProject(input);
    // The rows are bounded by the file's lines, never by a number written
    // in it, so a few bytes cannot make millions of rows.
    const std::size_t lineCount = linesOf(bytes).size();
    if (rows.size() > lineCount + static_cast<std::size_t>(project::kMaxTrailingEmptyRows))
        fail(std::to_string(rows.size()) + " rows from " + std::to_string(lineCount) + " lines");

    // Saving over the file keeps its layout and replaces the keys where they
    // stand (first occurrences, any case, duplicate sections, odd blanks);
    // loading it again must give exactly the rows saved.
    const std::string inPlace = scratchFolder() + "/in-place.hbp";
    writeBytes(inPlace, bytes);
    save(inPlace, rows);
    const std::vector<project::Row> reread = project::readProject(inPlace);
    if (!sameRows(rows, reread))
        fail("saved over the input and loaded again:\nloaded " + shown(rows) + "\nreloaded " + shown(reread) +
             "\nsaved file " + shown(readBytes(inPlace)));

    // Saving the same rows again changes nothing: no key is added twice and
    // no line moves on each save.
    const std::string saved = readBytes(inPlace);
    save(inPlace, reread);
    if (readBytes(inPlace) != saved)
        fail("a second save of the same rows changed " + shown(saved) + " into " + shown(readBytes(inPlace)));

    // Saving into an empty file writes everything needed to load the rows.
    const std::string fresh = scratchFolder() + "/fresh.hbp";
    writeBytes(fresh, std::string());
    save(fresh, rows);
    const std::vector<project::Row> fromFresh = project::readProject(fresh);
    if (!sameRows(rows, fromFresh))
        fail("saved into an empty file and loaded again:\nloaded " + shown(rows) + "\nreloaded " + shown(fromFresh) +
             "\nsaved file " + shown(readBytes(fresh)));
}

void checkSiteFolder(const std::string& input, const std::vector<project::Row>& rows)
{
    const std::string folder = project::readSiteFolder(input);
    const std::string fresh = scratchFolder() + "/site.hbp";
    writeBytes(fresh, std::string());
    try {
        project::writeProject(fresh, rows, folder);
    } catch (const std::invalid_argument&) {
        return; // a folder name the file cannot hold: refused before writing
    } catch (const profile::EIniFileException& e) {
        fail(std::string("writeProject with a site folder threw: ") + e.what());
    }
    const std::string reread = project::readSiteFolder(fresh);
    if (reread != folder)
        fail("site folder " + shown(folder) + " saved and read again as " + shown(reread) + "\nsaved file " +
             shown(readBytes(fresh)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    emptyScratch();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string input = scratchFolder() + "/input.hbp";
    writeBytes(input, bytes);
    checkIni(input, bytes);
    checkProject(input, bytes);
    checkSiteFolder(input, project::readProject(input));
    return 0;
}
