/*
 * Reports system facts in the shape of a fixed set of named properties, reading Linux sources anew
 * on every call: uname, passwd, hostname, sysinfo, /proc/meminfo, /proc/cpuinfo, sysconf and the
 * scheduler affinity. The public properties funnel into memory, processorWord and systemInfo,
 * which switch on a small index. The static helpers hold the size limits and the formatting and
 * are exposed to tests.
 */
#include "components/tvAPIThing/tvAPIThing.h"

#include "platform/files/files.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string formatTime(bool utc)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (utc)
        gmtime_r(&now, &tm);
    else
        localtime_r(&now, &tm);
    char buf[128];
    // strftime returns 0 when the text does not fit, so the result is then empty rather than
    // garbage.
    const std::size_t n = std::strftime(buf, sizeof buf, "%x %X", &tm);
    return std::string(buf, n);
}

// A value in kB from /proc/meminfo ("MemAvailable:   123 kB"), or -1.
long long meminfoKb(const char* key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    const std::size_t len = std::strlen(key);
    // Requiring ':' right after the key keeps one key from matching a longer key that begins with
    // it.
    while (std::getline(in, line))
        if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':')
            return std::atoll(line.c_str() + len + 1);
    return -1;
}

// A field of the first processor in /proc/cpuinfo ("cpu family", "model", "stepping"), or -1.
long cpuinfoField(const char* key)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    const std::size_t len = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, len, key) != 0)
            continue;
        const std::size_t colon = line.find(':');
        // "model" is also the prefix of "model name"; requiring only blanks between key and colon
        // rejects that line. The first match belongs to the first processor.
        if (colon != std::string::npos && line.find_first_not_of(" \t", len) == colon)
            return std::atol(line.c_str() + colon + 1);
    }
    return -1;
}

std::string machine()
{
    struct utsname u;
    return uname(&u) == 0 ? u.machine : "";
}

} // namespace

std::string TtvAPIThing::fitBuffer(const std::string& text, std::size_t bufferSize)
{
    // A buffer of 21 bytes admits names of up to 20 characters.
    return text.size() + 1 <= bufferSize ? text : std::string();
}

std::string TtvAPIThing::drivesFromMask(std::uint32_t mask)
{
    std::string drives;
    // Bit k maps to the letter k after 'A': mask 5 gives "AC".
    for (int k = 0; k < 26; ++k)
        if (mask & (1u << k))
            drives += static_cast<char>('A' + k);
    return drives;
}

std::string TtvAPIThing::formatOSVersion(const std::string& platform, int major, int minor, std::int32_t build,
                                         const std::string& servicePack)
{
    std::ostringstream s;
    s << platform << " Version " << major << '.' << minor << "\r\n (Build " << build << ": "
      << servicePack.substr(0, std::min<std::size_t>(servicePack.find('\0'), 128)) << ')';
    return s.str();
}

std::int32_t TtvAPIThing::kilobytes(std::uint64_t bytes)
{
    const std::uint64_t kb = bytes / 1024;
    // Clamped rather than wrapped: 2^47 bytes is 2^37 kB, which reads as INT32_MAX.
    return kb > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(kb);
}

std::string TtvAPIThing::UserName() const
{
    const struct passwd* pw = getpwuid(geteuid());
    return pw ? fitBuffer(pw->pw_name, 21) : std::string();
}

std::string TtvAPIThing::ComputerName() const
{
    char buf[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps a zero terminator even if the name is truncated.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return std::string();
    return fitBuffer(buf, 16);
}

std::string TtvAPIThing::WindowsDirectory() const
{
    return std::string();
}

std::string TtvAPIThing::SystemDirectory() const
{
    return std::string();
}

std::string TtvAPIThing::SystemTime() const
{
    return formatTime(true);
}

std::string TtvAPIThing::LocalTime() const
{
    return formatTime(false);
}

std::string TtvAPIThing::CurrentDirectory() const
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string TtvAPIThing::TempPath() const
{
    return files::tempPath();
}

std::string TtvAPIThing::LogicalDrives() const
{
    return drivesFromMask(0);
}

std::string TtvAPIThing::OSVersion() const
{
    struct utsname u;
    if (uname(&u) != 0)
        return std::string();
    int major = 0, minor = 0, patch = 0;
    // Fields that do not parse stay 0. "6.1.0-18-amd64" gives 6, 1 and 0, and the patch number is
    // passed on as the build.
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
    return formatOSVersion(u.sysname, major, minor, patch, u.version);
}

std::int32_t TtvAPIThing::memory(int index) const
{
    struct sysinfo si;
    if (sysinfo(&si) != 0)
        return 0;
    // A mem_unit of 0 is treated as 1 byte, so sizes never collapse to zero through it.
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    const std::uint64_t total = si.totalram * unit;
    long long availKb = meminfoKb("MemAvailable");
    // MemAvailable is preferred, because freeram leaves out reclaimable cache; the fallback
    // applies only when the line is absent.
    const std::uint64_t avail = availKb >= 0 ? static_cast<std::uint64_t>(availKb) * 1024 : si.freeram * unit;
    switch (index) {
    case 1:
        // 16 GiB total with 4 GiB available gives 100 - 25 = 75.
        return total ? static_cast<std::int32_t>(100 - avail * 100 / total) : 0;
    case 2:
        return kilobytes(total);
    case 3:
        return kilobytes(avail);
    case 4:
        // Swap is added to physical memory for the page-file pair.
        return kilobytes(total + si.totalswap * unit);
    case 5:
        return kilobytes(avail + si.freeswap * unit);
    case 6:
    case 7: {
        // The user address space: 128 TiB on 64-bit Linux; more than the
        // signed 32-bit kilobyte count holds, so both read as its limit.
        const std::uint64_t space = sizeof(void*) == 8 ? (1ull << 47) : (3ull << 30);
        // On 32-bit builds, 3 GiB gives 3145728 kB, which fits.
        return kilobytes(space);
    }
    default:
        return 0;
    }
}

std::uint16_t TtvAPIThing::processorWord(int index) const
{
    switch (index) {
    case 1: {
        // The architecture codes of the system-information query.
        const std::string m = machine();
        if (m == "x86_64")
            return 9;
        if (m == "aarch64")
            return 12;
        if (m.rfind("arm", 0) == 0)
            return 5;
        // Matches four-character names of the form i?86, such as i386 or i686.
        if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86")
            return 0;
        return 0xFFFF;
    }
    case 2: {
        const long family = cpuinfoField("cpu family");
        return family >= 0 ? static_cast<std::uint16_t>(family) : 0;
    }
    case 3: {
        const long model = cpuinfoField("model");
        const long stepping = cpuinfoField("stepping");
        if (model < 0 || stepping < 0)
            return 0;
        // Model goes in the high byte and stepping in the low byte: model 158 with stepping 10
        // gives 0x9E0A.
        return static_cast<std::uint16_t>(((model & 0xFF) << 8) | (stepping & 0xFF));
    }
    default:
        return 0;
    }
}

std::int32_t TtvAPIThing::systemInfo(int index) const
{
    switch (index) {
    case 1:
    // Both page size and allocation granularity report the system page size.
    case 5:
        return static_cast<std::int32_t>(sysconf(_SC_PAGESIZE));
    case 2: {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return 0;
        std::uint32_t mask = 0;
        // Only the first 32 CPUs fit the mask; if bit 31 is set, the result reads as negative.
        for (int cpu = 0; cpu < 32; ++cpu)
            if (CPU_ISSET(cpu, &set))
                mask |= 1u << cpu;
        return static_cast<std::int32_t>(mask);
    }
    case 3:
        return static_cast<std::int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
    case 4: {
        const std::string m = machine();
        if (m == "x86_64")
            return 8664;
        // Any other architecture gives 0.
        if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86")
            return 586;
        return 0;
    }
    default:
        return 0;
    }
}
