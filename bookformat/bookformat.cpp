#include "bookformat/bookformat.h"

#include "platform/files/files.h"
#include "platform/profile/profile.h"

namespace book {

ReaderSettings readReaderSettings(const std::string& path)
{
    ReaderSettings s;
    const profile::IniFile ini(path);
    s.OwnerWebSite = ini.readString(kOptions, kOwnerWebSite, s.OwnerWebSite);
    s.CopyrightOwner = ini.readString(kOptions, kCopyrightOwner, s.CopyrightOwner);
    s.BookTitle = ini.readString(kOptions, kBookTitle, s.BookTitle);
    s.FormWidth = ini.readInteger(kOptions, kFormWidth, s.FormWidth);
    s.FormHeight = ini.readInteger(kOptions, kFormHeight, s.FormHeight);
    s.Caption = ini.readString(kOptions, kCaption, s.Caption);
    s.MainPage = ini.readString(kOptions, kMainPage, s.MainPage);
    return s;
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
