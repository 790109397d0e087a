#include "platform/cabinet/lanes.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace cab {

namespace fdi {

namespace {

constexpr unsigned kMaxWorkers = 4;
constexpr unsigned kMaxLanes = kMaxWorkers + 1;
constexpr std::uint32_t kRing = 8; // blocks each lane holds: 8 x 96 KiB

std::atomic<unsigned> requestedThreads{0};

} // namespace

// One folder in flight on the workers. The caller's thread reads blocks into
// the ring and takes them out in order; a worker decodes them in between.
// Block i of the lane sits in ring[i % kRing]; the counters say who owns it:
// released <= decoded <= read <= released + kRing.
struct Lane {
    Decoder decoder;
    Chunk ring[kRing];
    // Set by the caller's thread while no worker holds the lane.
    int folder = -1;
    std::uint16_t typeCompress = 0;
    std::uint8_t reserve = 0;
    bool fresh = false; // assigned and not yet taken from
    // The caller's thread only.
    std::uint32_t nextBlock = 0;  // next block to read
    std::uint64_t nextOffset = 0; // where it starts
    bool stopped = false;         // the last block read ended the folder or failed
    bool onDemand = false;        // read-ahead refused: read only what is taken next
    std::uint32_t released = 0;   // blocks whose ring slots are free again
    // Under the crew's mutex.
    std::uint32_t read = 0;
    std::uint32_t decoded = 0;
    unsigned rank = 0;   // workers serve lower ranks first: 0 is the folder being written
    bool busy = false;   // a worker is decoding its next block
    bool failed = false; // a block failed to decode: the rest is never decoded
};

// The worker threads of a context and the lanes they serve.
// Raw pthreads and fixed tables (at most kMaxLanes lanes, here, in
// Lanes::plan and in startCrew), and the processor count from sysconf,
// rather than std::thread and vectors: chosen for the reader's size, whose
// start part they keep about 2.7 KB smaller (about 1 KB once packed).
struct Crew {
    std::mutex mutex;
    std::condition_variable work; // a block was read, or stop
    std::condition_variable done; // a block was decoded
    Lane* lanes[kMaxLanes] = {};
    unsigned laneCount = 0;
    pthread_t threads[kMaxWorkers] = {};
    unsigned threadCount = 0;
    bool stop = false;

    Lane* pick()
    {
        Lane* best = nullptr;
        for (unsigned i = 0; i < laneCount; ++i)
            if (Lane* l = lanes[i];
                l->folder >= 0 && !l->busy && l->decoded < l->read && (!best || l->rank < best->rank))
                best = l;
        return best;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            Lane* l = nullptr;
            work.wait(lock, [&] { return stop || (l = pick()) != nullptr; });
            if (stop)
                return;
            l->busy = true;
            Chunk& k = l->ring[l->decoded % kRing];
            const bool skip = l->failed || k.readError != FDIERROR_NONE;
            lock.unlock();
            if (!skip)
                k.decodeError = decodeBlock(l->decoder, l->typeCompress, l->reserve, k);
            lock.lock();
            l->failed = l->failed || k.decodeError != FDIERROR_NONE;
            ++l->decoded;
            l->busy = false;
            done.notify_all();
        }
    }
};

namespace {

void* crewMain(void* crew)
{
    static_cast<Crew*>(crew)->run();
    return nullptr;
}

} // namespace

unsigned decoderThreads()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const unsigned n = requestedThreads.load() ? requestedThreads.load()
                       : online > 0            ? static_cast<unsigned>(online)
                                               : 1u;
    return std::clamp(n, 1u, kMaxWorkers);
}

bool startCrew(Crew*& started, PFNALLOC alloc, unsigned workers)
{
    started = new (std::nothrow) Crew;
    if (!started)
        return false;
    Crew& crew = *started;
    for (unsigned i = 0; i <= workers; ++i) {
        void* memory = alloc(sizeof(Lane));
        if (!memory)
            return false;
        Lane* l = new (memory) Lane;
        crew.lanes[crew.laneCount++] = l;
        if (!initDecoder(l->decoder))
            return false;
        for (Chunk& k : l->ring)
            if (!initChunk(k, alloc))
                return false;
    }
    for (unsigned i = 0; i < workers; ++i) {
        if (pthread_create(&crew.threads[i], nullptr, crewMain, &crew) != 0)
            return false;
        ++crew.threadCount;
    }
    return true;
}

void stopCrew(Crew* crew, PFNFREE release)
{
    if (!crew)
        return;
    {
        std::lock_guard<std::mutex> lock(crew->mutex);
        crew->stop = true;
    }
    crew->work.notify_all();
    for (unsigned i = 0; i < crew->threadCount; ++i)
        pthread_join(crew->threads[i], nullptr);
    for (unsigned i = 0; i < crew->laneCount; ++i) {
        Lane* l = crew->lanes[i];
        freeDecoder(l->decoder);
        for (Chunk& k : l->ring)
            freeChunk(k, release);
        l->~Lane();
        release(l);
    }
    delete crew;
}

Lanes::~Lanes()
{
    if (crew_)
        for (unsigned i = 0; i < crew_->laneCount; ++i)
            assign(*crew_->lanes[i], -1, 0);
}

// Points lane l at block 0 of folder (-1: idle) once no worker holds it.
void Lanes::assign(Lane& l, int folder, unsigned rank)
{
    Crew& crew = *crew_;
    std::unique_lock<std::mutex> lock(crew.mutex);
    crew.done.wait(lock, [&] { return !l.busy; });
    l.folder = folder;
    l.rank = rank;
    l.fresh = folder >= 0;
    l.read = l.decoded = l.released = 0;
    l.failed = false;
    l.decoder.started = false;
    l.stopped = l.onDemand = false;
    l.nextBlock = 0;
    if (folder >= 0) {
        const Folder& f = folders_[static_cast<std::size_t>(folder)];
        l.typeCompress = f.typeCompress;
        l.reserve = input_.cbCFData;
        l.nextOffset = f.coffCabStart;
    }
}

void Lanes::plan(std::uint16_t iFolder)
{
    Crew& crew = *crew_;
    // The folders wanted, in order of need; folders that cannot be decoded are left out.
    int wanted[kMaxLanes] = {iFolder};
    unsigned wantedCount = 1;
    for (std::size_t f = iFolder + 1u; f < folders_.size() && wantedCount < crew.laneCount; ++f)
        if (folders_[f].typeCompress == tcompTYPE_NONE || folders_[f].typeCompress == tcompTYPE_MSZIP)
            wanted[wantedCount++] = static_cast<int>(f);
    Lane* owner[kMaxLanes] = {};
    Lane* spare[kMaxLanes] = {};
    unsigned spareCount = 0;
    for (unsigned i = 0; i < crew.laneCount; ++i) {
        Lane* l = crew.lanes[i];
        unsigned w = 0;
        while (w < wantedCount && wanted[w] != l->folder)
            ++w;
        if (l->fresh && w < wantedCount && !owner[w])
            owner[w] = l;
        else
            spare[spareCount++] = l;
    }
    for (unsigned i = 0; i < wantedCount; ++i) {
        if (owner[i]) {
            std::lock_guard<std::mutex> lock(crew.mutex);
            owner[i]->rank = i;
        } else {
            owner[i] = spare[--spareCount];
            assign(*owner[i], wanted[i], i);
        }
    }
    while (spareCount > 0)
        if (Lane* l = spare[--spareCount]; l->folder >= 0)
            assign(*l, -1, 0);
    lane_ = owner[0];
    lane_->fresh = false;
    held_ = false;
    crew.work.notify_all();
}

// Reads one block into the ring of the first lane, by rank, that has room
// for it. A block is read ahead only when none of its bytes were read ahead
// before in this pass; otherwise its lane reads no further until that block
// is the next one taken. False when no lane can read.
bool Lanes::readAhead()
{
    Crew& crew = *crew_;
    Lane* best = nullptr;
    for (unsigned i = 0; i < crew.laneCount; ++i) {
        Lane* l = crew.lanes[i];
        if (l->folder < 0 || l->stopped || l->read - l->released >= kRing)
            continue;
        const bool demand = l == lane_ && l->read == l->released;
        if (l->onDemand && !demand)
            continue;
        if (!best || l->rank < best->rank)
            best = l;
    }
    if (!best)
        return false;
    Lane& l = *best;
    const bool demand = &l == lane_ && l.read == l.released;
    Chunk& k = l.ring[l.read % kRing];
    k.readError = input_.readHead(folders_[static_cast<std::size_t>(l.folder)], l.nextBlock, l.nextOffset, k);
    k.decodeError = FDIERROR_NONE;
    if (k.readError == FDIERROR_NONE) {
        if (!ahead_.claim(k.start, k.end) && !demand) {
            l.onDemand = true;
            return true;
        }
        l.onDemand = false;
        if (!input_.readPayload(k))
            k.readError = FDIERROR_CORRUPT_CABINET;
    }
    l.stopped = k.readError != FDIERROR_NONE;
    ++l.nextBlock;
    l.nextOffset = k.end;
    std::lock_guard<std::mutex> lock(crew.mutex);
    ++l.read;
    return true;
}

FDIERROR Lanes::take(const Chunk*& taken)
{
    Lane& l = *lane_;
    Crew& crew = *crew_;
    if (held_) {
        ++l.released;
        held_ = false;
    }
    bool ready;
    {
        std::lock_guard<std::mutex> lock(crew.mutex);
        ready = l.decoded > l.released;
    }
    // Once the current ring is half empty, fill every ring, and wake the
    // workers once for all of it rather than once for each block.
    if (!ready || l.read - l.released <= kRing / 2) {
        bool any = false;
        while (readAhead())
            any = true;
        if (any)
            crew.work.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(crew.mutex);
        crew.done.wait(lock, [&] { return l.decoded > l.released; });
    }
    held_ = true;
    const Chunk& k = l.ring[l.released % kRing];
    if (k.readError != FDIERROR_NONE)
        return k.readError;
    if (!budget_.charge(k.start, k.end, k.cbUncomp))
        return FDIERROR_CORRUPT_CABINET;
    if (k.decodeError != FDIERROR_NONE)
        return k.decodeError;
    taken = &k;
    return FDIERROR_NONE;
}

} // namespace fdi

void setDecompressionThreads(unsigned count)
{
    fdi::requestedThreads = count;
}

} // namespace cab
