#include "components/booklauncher/PackedPart.h"

#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace launcher {

std::vector<unsigned char> inflateImage(const unsigned char* data, std::size_t size)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw std::runtime_error("a part of the program cannot be unpacked: out of memory");
    std::vector<unsigned char> out;
    // Most of the image compresses about 2.5 to 1: start from four times the
    // input, and grow by half when that is not enough.
    out.resize(size * 4 + 4096);
    zs.next_in = const_cast<unsigned char*>(data);
    std::size_t consumed = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (zs.total_out == out.size())
            out.resize(out.size() + out.size() / 2);
        const std::size_t inChunk = std::min<std::size_t>(size - consumed, 1u << 30);
        const std::size_t outRoom = std::min<std::size_t>(out.size() - zs.total_out, 1u << 30);
        zs.next_in = const_cast<unsigned char*>(data + consumed);
        zs.avail_in = static_cast<uInt>(inChunk);
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(outRoom);
        const uLong before = zs.total_in;
        rc = inflate(&zs, Z_NO_FLUSH);
        consumed += zs.total_in - before;
        // No progress with input left and room to write: the stream is cut.
        if (rc == Z_BUF_ERROR && zs.avail_out > 0)
            break;
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
    }
    const std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("a part of the program cannot be unpacked: its data are damaged");
    out.resize(produced);
    return out;
}

namespace {

// dlerror's text for an object that could not be loaded starts with the
// path it was asked for; a library that object needs starts with that
// library's name instead.
bool errorConcerns(const char* error, const std::string& path)
{
    return error && std::strncmp(error, path.c_str(), path.size()) == 0 && error[path.size()] == ':';
}

std::string loaderError()
{
    const char* e = dlerror();
    return e ? std::string(e) : std::string("the loader gave no reason");
}

// The memory file, or -1 when the system has none or refuses one that may
// hold code.
int memoryFile(const char* name)
{
#ifdef MFD_EXEC
    // Where vm.memfd_noexec is 1, a memory file made without MFD_EXEC is
    // sealed against running; kernels before 6.3 refuse the flag (EINVAL).
    int fd = memfd_create(name, MFD_CLOEXEC | MFD_EXEC);
    if (fd >= 0 || errno != EINVAL)
        return fd;
#endif
    return memfd_create(name, MFD_CLOEXEC);
}

LoadedPart loadFromMemory(const std::vector<unsigned char>& image, const char* name, int mode, bool* tryFile)
{
    LoadedPart part;
    *tryFile = true;
    const int fd = memoryFile(name);
    if (fd < 0) {
        part.error = std::string("memory file: ") + std::strerror(errno);
        return part;
    }
    if (!files::writeAllFd(fd, image.data(), image.size())) {
        part.error = std::string("memory file: ") + std::strerror(errno);
        close(fd);
        return part;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    part.handle = dlopen(path.c_str(), mode);
    if (!part.handle) {
        const char* e = dlerror();
        part.error = e ? e : "the loader gave no reason";
        // Only a failure of the memory file itself (its code may not be
        // mapped, /proc is missing) is worth the file; a missing library
        // would be missing there too.
        *tryFile = errorConcerns(e, path);
        close(fd);
    } else {
        // The memory file stays open as long as the program runs: the
        // loader knows an object by the name it was opened under, and a
        // later part given the same descriptor number, so the same
        // /proc/self/fd name, would be taken for this one.
        part.fromMemory = true;
        *tryFile = false;
    }
    return part;
}

LoadedPart loadFromPrivateFile(const std::vector<unsigned char>& image, const char* name, int mode,
                               const std::string& tempDir)
{
    LoadedPart part;
    std::string folder = tempDir + "pagora-book-XXXXXX";
    if (!mkdtemp(folder.data())) {
        part.error = folder + ": " + std::strerror(errno);
        return part;
    }
    const std::string path = folder + "/" + name + ".so";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool written = fd >= 0 && files::writeAllFd(fd, image.data(), image.size());
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written)
        part.error = path + ": " + std::strerror(errno);
    else if (!(part.handle = dlopen(path.c_str(), mode)))
        part.error = loaderError();
    unlink(path.c_str());
    rmdir(folder.c_str());
    return part;
}

} // namespace

LoadedPart loadPart(const std::vector<unsigned char>& image, const char* name, const std::string& tempDir,
                    bool global)
{
    const int mode = RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL);
    bool tryFile = false;
    LoadedPart part = loadFromMemory(image, name, mode, &tryFile);
    if (part.handle || !tryFile)
        return part;
    LoadedPart fromFile = loadFromPrivateFile(image, name, mode, tempDir);
    if (!fromFile.handle && fromFile.error.empty())
        fromFile.error = part.error;
    return fromFile;
}

} // namespace launcher
