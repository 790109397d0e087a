// stub: the reader at the front of every book. The program file holds this
// launcher and, compressed, the rest of the reader in two parts (a book
// pays for every byte of it): the start part, which unpacks the book, and
// the window part, which shows it. The launcher unpacks the start part into
// memory, loads it and hands over, in a few milliseconds; the start part
// loads the window part while the book unpacks.
#include "reader/BookWindow.h"
#include "reader/PackedImages.h"

#include "components/booklauncher/PackedPart.h"
#include "components/booklauncher/StartFailure.h"
#include "platform/files/files.h"

#include <dlfcn.h>
#include <exception>

int main(int argc, char* argv[])
{
    launcher::LoadedPart part;
    try {
        // Global: the window part finds the core's functions in it.
        part = launcher::loadPart(launcher::unpackImage(pagora_start_image,
                                                        static_cast<std::size_t>(pagora_start_image_end -
                                                                                 pagora_start_image)),
                                  launcher::kStartPartName, files::tempPath(), true);
    } catch (const std::exception& e) {
        part.error = e.what();
    }
    const auto entry = part.handle ? reinterpret_cast<BookStartEntry>(dlsym(part.handle, kBookStartEntry)) : nullptr;
    if (!entry) {
        // Nothing is unpacked yet: there is nothing to remove.
        launcher::tellUser(launcher::kStartFailureTitle,
                           launcher::cannotLoadText(part.handle ? dlerror() : part.error));
        return 1;
    }
    return entry(argc, argv, pagora_window_image,
                 static_cast<std::size_t>(pagora_window_image_end - pagora_window_image));
}
