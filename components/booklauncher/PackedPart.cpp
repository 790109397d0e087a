#include "components/booklauncher/PackedPart.h"

#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <lzma.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace launcher {

std::vector<unsigned char> unpackImage(const unsigned char* data, std::size_t size)
{
    lzma_stream xz = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&xz, UINT64_MAX, 0) != LZMA_OK)
        throw std::runtime_error("a part of the program cannot be unpacked: out of memory");
    // Code packs about 2.5 to 1: start from three times the input, and grow
    // by half whenever that is not enough.
    std::vector<unsigned char> out(size * 3 + 4096);
    xz.next_in = data;
    xz.avail_in = size;
    lzma_ret rc = LZMA_OK;
    while (rc == LZMA_OK) {
        if (xz.total_out == out.size())
            out.resize(out.size() + out.size() / 2);
        xz.next_out = out.data() + xz.total_out;
        xz.avail_out = out.size() - xz.total_out;
        rc = lzma_code(&xz, LZMA_FINISH);
    }
    const std::size_t produced = xz.total_out;
    const bool trailing = xz.avail_in != 0;
    lzma_end(&xz);
    if (rc == LZMA_MEM_ERROR)
        throw std::runtime_error("a part of the program cannot be unpacked: out of memory");
    if (rc != LZMA_STREAM_END || trailing)
        throw std::runtime_error("a part of the program cannot be unpacked: its data are damaged");
    out.resize(produced);
    return out;
}

std::vector<unsigned char> packImage(const unsigned char* data, std::size_t size)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME))
        throw std::runtime_error("xz: no such preset");
    options.dict_size =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(size, LZMA_DICT_SIZE_MIN, options.dict_size));
    const lzma_filter filters[] = {
        {LZMA_FILTER_X86, nullptr},
        {LZMA_FILTER_LZMA2, &options},
        {LZMA_VLI_UNKNOWN, nullptr},
    };
    std::vector<unsigned char> out(lzma_stream_buffer_bound(size));
    std::size_t written = 0;
    if (lzma_stream_buffer_encode(const_cast<lzma_filter*>(filters), LZMA_CHECK_CRC32, nullptr, data, size, out.data(),
                                  &written, out.size()) != LZMA_OK)
        throw std::runtime_error("xz: the encoder failed");
    out.resize(written);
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

LoadedPart loadPart(const std::vector<unsigned char>& image, const char* name, const std::string& tempDir, bool global)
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
