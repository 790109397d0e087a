#include "components/project/ProjectFile.h"

#include "components/site/Site.h"

#include "platform/profile/profile.h"

#include <algorithm>
#include <stdexcept>

namespace project {

namespace {

constexpr const char* kHeader = "Header";
constexpr const char* kNumber = "Number";
constexpr const char* kSiteFolder = "SiteFolder";
constexpr const char* kFiles = "Files";
constexpr const char* kSizes = "Sizes";

// How many keys of the section name a row ("0", "1", ... with no leading
// zeros).
std::int64_t rowKeyCount(const profile::IniFile& ini, const char* section)
{
    std::int64_t count = 0;
    for (const std::string& key : ini.readSection(section)) {
        if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0'))
            continue;
        if (std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ++count;
    }
    return count;
}

} // namespace

bool isStorablePath(const std::string& path)
{
    if (path.size() > profile::kMaxValueLength)
        return false;
    if (path.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return path.empty() || (!blank(path.front()) && !blank(path.back()));
}

std::string unstorableMessage(const char* lead, const std::vector<std::string>& paths)
{
    std::string text = lead;
    for (std::size_t i = 0; i < paths.size() && i < kMaxListedPaths; ++i) {
        text += '\n';
        for (const char c : paths[i]) {
            switch (c) {
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\0':
                text += "\\0";
                break;
            default:
                text += c;
            }
        }
    }
    if (paths.size() > kMaxListedPaths)
        text += "\n(and " + std::to_string(paths.size() - kMaxListedPaths) + " more)";
    return text;
}

std::vector<Row> readProject(const std::string& path, std::vector<std::string>* refused)
{
    const profile::IniFile ini(path);
    std::int64_t n = ini.readInteger(kHeader, kNumber, 0, profile::IntegerRule::DecimalOrHexOrDollar);
    std::vector<Row> rows;
    if (n <= 0)
        return rows;
    // A "Number" beyond the keys present gives empty rows, but only a bounded
    // number of them: the rows are bounded by the key lines the file holds,
    // never by a number written in it, so a damaged file of a few bytes
    // cannot make millions of rows.
    const std::int64_t keyLines = rowKeyCount(ini, kFiles) + rowKeyCount(ini, kSizes);
    n = std::min<std::int64_t>(n, keyLines + kMaxTrailingEmptyRows);
    rows.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const std::string key = std::to_string(i);
        Row row{ini.readString(kFiles, key, std::string()), ini.readString(kSizes, key, std::string())};
        if (isStorablePath(row.path))
            rows.push_back(std::move(row));
        else if (refused)
            refused->push_back(std::move(row.path));
    }
    return rows;
}

namespace {

// The "SiteFolder" text of siteFolder in the project file at path; raises
// kSiteFolderNotStorable for one the file cannot hold.
std::string siteFolderText(const std::string& path, const std::string& siteFolder)
{
    const std::string text = siteFolder.empty() ? std::string() : site::relativeTo(siteFolder, path);
    if (!siteFolder.empty() && !isStorablePath(text))
        throw std::invalid_argument(kSiteFolderNotStorable);
    return text;
}

// Writes "SiteFolder" into ini: an empty text only over a key already there.
void putSiteFolder(profile::IniFile& ini, const std::string& text)
{
    if (!text.empty() || ini.valueExists(kHeader, kSiteFolder))
        ini.writeString(kHeader, kSiteFolder, text);
}

} // namespace

void writeProject(const std::string& path, const std::vector<Row>& rows, const std::string& siteFolder)
{
    const std::string siteText = siteFolderText(path, siteFolder);
    profile::IniFile ini(path, profile::IniFile::WriteMode::Deferred);
    ini.writeString(kHeader, kNumber, std::to_string(rows.size()));
    putSiteFolder(ini, siteText);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string key = std::to_string(i);
        ini.writeString(kFiles, key, rows[i].path);
        ini.writeString(kSizes, key, rows[i].size);
    }
    ini.updateFile();
}

std::string readSiteFolder(const std::string& path)
{
    const profile::IniFile ini(path);
    return site::resolveFrom(ini.readString(kHeader, kSiteFolder, std::string()), path);
}

void writeSiteFolder(const std::string& path, const std::string& siteFolder)
{
    const std::string siteText = siteFolderText(path, siteFolder);
    profile::IniFile ini(path, profile::IniFile::WriteMode::Deferred);
    putSiteFolder(ini, siteText);
    ini.updateFile();
}

} // namespace project
