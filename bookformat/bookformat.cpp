/*
 * Reads a book's settings file into the reader's or the options dialog's values, and writes the
 * dialog's values back. OptionsReader fetches the listed keys of the Options section in one call,
 * and each later read looks its key up by position in that list. A key that is missing, or for
 * integers unparsable, leaves the default the struct already holds. Writing collects all eight
 * keys in a deferred IniFile and replaces the file once, at updateFile.
 */
#include "bookformat/bookformat.h"

#include "platform/files/files.h"
#include "platform/profile/profile.h"

#include <algorithm>
#include <vector>

namespace book {

namespace {

// The keys' values in the settings file's section, read in one bounded pass.
class OptionsReader {
public:
    // keys_ is initialised before read_ because it is declared first, so read_ is built from the
    // moved-in list.
    OptionsReader(const std::string& path, std::vector<std::string> keys)
        : keys_(std::move(keys)), read_(profile::readSectionValues(path, kOptions, keys_))
    {
    }
    std::string text(const char* key, const std::string& def) const
    {
        // found and values are taken at the key's position in keys_, so key must be one of the
        // keys given to the constructor.
        const std::size_t i = indexOf(key);
        return read_.found[i] ? read_.values[i] : def;
    }
    // Decimal or "0x" hexadecimal; anything else gives def.
    std::int32_t integer(const char* key, std::int32_t def) const
    {
        const std::size_t i = indexOf(key);
        std::int32_t value;
        // The value is used only when the key was found and parses; otherwise def comes back, so
        // "abc" in FormWidth keeps 640 for the reader.
        return read_.found[i] && profile::parseInteger(read_.values[i], profile::IntegerRule::DecimalOrHex, &value)
                   ? value
                   : def;
    }

private:
    std::size_t indexOf(const char* key) const
    {
        // std::find compares each std::string with the C string by content; with keys {Caption,
        // BookTitle}, "BookTitle" gives 1.
        return static_cast<std::size_t>(std::find(keys_.begin(), keys_.end(), key) - keys_.begin());
    }
    std::vector<std::string> keys_;
    profile::SectionValues read_;
};

} // namespace

ReaderSettings readReaderSettings(const std::string& path)
{
    ReaderSettings s;
    // Every key read below must be listed here, since text and integer find their value by its
    // place in this list.
    const OptionsReader ini(path,
                            {kOwnerWebSite, kCopyrightOwner, kBookTitle, kFormWidth, kFormHeight, kCaption, kMainPage});
    s.OwnerWebSite = ini.text(kOwnerWebSite, s.OwnerWebSite);
    s.CopyrightOwner = ini.text(kCopyrightOwner, s.CopyrightOwner);
    s.BookTitle = ini.text(kBookTitle, s.BookTitle);
    s.FormWidth = ini.integer(kFormWidth, s.FormWidth);
    s.FormHeight = ini.integer(kFormHeight, s.FormHeight);
    s.Caption = ini.text(kCaption, s.Caption);
    s.MainPage = ini.text(kMainPage, s.MainPage);
    return s;
}

DialogSettings readDialogSettings(const std::string& path)
{
    DialogSettings s;
    // The dialog reads all eight keys, BookAuthor included, and starts from its own defaults, such
    // as a width of 480 and a height of 640.
    const OptionsReader ini(path, {kCaption, kBookTitle, kBookAuthor, kCopyrightOwner, kOwnerWebSite, kMainPage,
                                   kFormWidth, kFormHeight});
    s.Caption = ini.text(kCaption, s.Caption);
    s.BookTitle = ini.text(kBookTitle, s.BookTitle);
    s.BookAuthor = ini.text(kBookAuthor, s.BookAuthor);
    s.CopyrightOwner = ini.text(kCopyrightOwner, s.CopyrightOwner);
    s.OwnerWebSite = ini.text(kOwnerWebSite, s.OwnerWebSite);
    s.MainPage = ini.text(kMainPage, s.MainPage);
    s.FormWidth = ini.integer(kFormWidth, s.FormWidth);
    s.FormHeight = ini.integer(kFormHeight, s.FormHeight);
    return s;
}

void writeDialogSettings(const std::string& path, const DialogSettings& s)
{
    // Gathered and written once: a failure leaves the old file whole rather
    // than some keys new and some old.
    profile::IniFile ini(path, profile::IniFile::WriteMode::Deferred);
    ini.writeString(kOptions, kCaption, s.Caption);
    ini.writeString(kOptions, kBookTitle, s.BookTitle);
    ini.writeString(kOptions, kBookAuthor, s.BookAuthor);
    ini.writeString(kOptions, kCopyrightOwner, s.CopyrightOwner);
    ini.writeString(kOptions, kOwnerWebSite, s.OwnerWebSite);
    ini.writeString(kOptions, kMainPage, s.MainPage);
    ini.writeInteger(kOptions, kFormWidth, s.FormWidth);
    ini.writeInteger(kOptions, kFormHeight, s.FormHeight);
    ini.updateFile();
}

std::string settingsPathFor(const std::string& projectFile)
{
    return files::replaceExtension(projectFile, ".ini");
}

std::string bookPathFor(const std::string& projectFile)
{
    return files::replaceExtension(projectFile, ".exe");
}

} // namespace book
