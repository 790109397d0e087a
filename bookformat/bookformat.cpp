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

DialogSettings readDialogSettings(const std::string& path)
{
    DialogSettings s;
    const profile::IniFile ini(path);
    s.Caption = ini.readString(kOptions, kCaption, s.Caption);
    s.BookTitle = ini.readString(kOptions, kBookTitle, s.BookTitle);
    s.BookAuthor = ini.readString(kOptions, kBookAuthor, s.BookAuthor);
    s.CopyrightOwner = ini.readString(kOptions, kCopyrightOwner, s.CopyrightOwner);
    s.OwnerWebSite = ini.readString(kOptions, kOwnerWebSite, s.OwnerWebSite);
    s.MainPage = ini.readString(kOptions, kMainPage, s.MainPage);
    s.FormWidth = ini.readInteger(kOptions, kFormWidth, s.FormWidth);
    s.FormHeight = ini.readInteger(kOptions, kFormHeight, s.FormHeight);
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
