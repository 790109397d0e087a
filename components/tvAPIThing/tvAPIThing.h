#pragma once
// TtvAPIThing: read-only system information, queried anew on every read.
// Both programs use TempPath; the rest describe the machine as Linux reports it.
#include <cstdint>
#include <string>

class TtvAPIThing {
public:
    std::string UserName() const;         // login name; empty when it is 21 characters or longer
    std::string ComputerName() const;     // host name; empty when it is 16 characters or longer
    std::string WindowsDirectory() const; // always empty: there is no such folder here
    std::string SystemDirectory() const;  // always empty: there is no such folder here
    std::string SystemTime() const;       // UTC date and time, "%x %X" in the user's locale
    std::string LocalTime() const;        // local date and time, same format
    std::string CurrentDirectory() const; // the current folder; empty when it cannot be had
    std::string TempPath() const;         // $TMPDIR when it names a folder, else /tmp; ends in '/'
    std::string LogicalDrives() const;    // always empty: there are no drive letters here
    std::string OSVersion() const;        // "Linux Version 6.1\r\n (Build 0: <kernel version>)"

    // Memory group: index 1 load in percent; 2..7 sizes in kilobytes.
    std::int32_t dwMemoryLoad() const { return memory(1); }
    std::int32_t dwTotalPhys() const { return memory(2); }
    std::int32_t dwAvailPhys() const { return memory(3); }
    std::int32_t dwTotalPageFile() const { return memory(4); }
    std::int32_t dwAvailPageFile() const { return memory(5); }
    std::int32_t dwTotalVirtual() const { return memory(6); }
    std::int32_t dwAvailVirtual() const { return memory(7); }

    // Processor-word group.
    std::uint16_t ProcessorArchitecture() const { return processorWord(1); }
    std::uint16_t ProcessorLevel() const { return processorWord(2); }
    std::uint16_t ProcessorRevision() const { return processorWord(3); }

    // System group.
    std::int32_t PageSize() const { return systemInfo(1); }
    std::int32_t ActiveProcessorMask() const { return systemInfo(2); }
    std::int32_t NumberOfProcessors() const { return systemInfo(3); }
    std::int32_t ProcessorType() const { return systemInfo(4); }
    std::int32_t AllocationGranularity() const { return systemInfo(5); }

    std::int32_t memory(int index) const;
    std::uint16_t processorWord(int index) const;
    std::int32_t systemInfo(int index) const;

    // The rules behind the properties, open to tests.
    // text when it fits a buffer of bufferSize bytes with its terminator, else empty.
    static std::string fitBuffer(const std::string& text, std::size_t bufferSize);
    // One capital letter per set bit k (0..25) of mask, from A.
    static std::string drivesFromMask(std::uint32_t mask);
    static std::string formatOSVersion(const std::string& platform, int major, int minor, std::int32_t build,
                                       const std::string& servicePack);
    // A byte count as kilobytes, limited to the signed 32-bit range.
    static std::int32_t kilobytes(std::uint64_t bytes);
};
