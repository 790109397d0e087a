#pragma once
// The decoding lanes of the cabinet reader. Internal to the cabinet library.
//
// Folders decode independently, so with worker threads (the default: one per
// processor, at most four) the blocks of the folder being written and of the
// next few folders are inflated on the workers while the caller's thread
// writes files. The caller's thread still makes every call to the caller's
// callbacks (the rule callers rely on is in cabinet.h), and takes the decoded
// blocks in folder order: the budget is charged and every error is reported
// at the same block as on one thread, so the notifications, the files written
// and the errors are the same whatever the thread count; only the reads and
// seeks differ, by the blocks read ahead. Each folder in flight (a lane)
// holds a ring of a few blocks, so memory stays a few MiB. Reading ahead is
// speculative: it only takes blocks whose cabinet bytes no earlier read-ahead
// of the pass has taken, so the extra work is at most one decode of the
// cabinet, however hostile its tables.
#include "platform/cabinet/blocks.h"
#include "platform/cabinet/budget.h"

#include <cstdint>
#include <vector>

namespace cab::fdi {

struct Lane; // one folder in flight on the workers
struct Crew; // the worker threads of a reading context and the lanes they serve

// How many threads decode folders for a context created now: the count
// setDecompressionThreads asked for, else one per processor, from 1 to 4. At
// 1 the context starts no crew and decodes on the caller's thread.
unsigned decoderThreads();
// Starts the workers and their lanes: one lane for the folder being written
// and one for each folder read ahead, a worker for each. started is set as
// soon as the crew exists. False when memory or a thread cannot be had;
// stopCrew then frees what was started.
bool startCrew(Crew*& started, PFNALLOC alloc, unsigned workers);
// Stops and joins the workers, then frees the lanes and the crew; nothing
// for null.
void stopCrew(Crew* crew, PFNFREE release);

// The crew's lanes as one pass uses them, from the caller's thread: the
// blocks are read from input and charged to budget there.
class Lanes {
public:
    // crew null: the pass decodes on the caller's thread and uses none of this.
    Lanes(Crew* crew, Input& input, const std::vector<Folder>& folders, DecodeBudget& budget)
        : crew_(crew), input_(input), folders_(folders), budget_(budget)
    {
    }
    // Leaves every lane idle once no worker holds it.
    ~Lanes();
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    // Gives the current lane to folder iFolder at block 0, and the other
    // lanes to the folders after it, keeping lanes that are already on one
    // of those folders and untouched.
    void plan(std::uint16_t iFolder);
    // Takes the current folder's next block from its lane, once decoded, and
    // reports what one thread would have found at this block.
    FDIERROR take(const Chunk*& taken);

private:
    void assign(Lane& l, int folder, unsigned rank);
    bool readAhead();

    Crew* crew_;
    Input& input_;
    const std::vector<Folder>& folders_;
    DecodeBudget& budget_;
    Lane* lane_ = nullptr; // the current folder's lane
    bool held_ = false;    // its block number lane_->released is being written
    // Cabinet bytes read ahead for the workers in this pass; a block that
    // overlaps them is read only when it is taken.
    DecodeBudget ahead_;
};

} // namespace cab::fdi
