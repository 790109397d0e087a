#include "platform/hooks/Hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The hooks here hold functions that say a word; an empty word stands for
// the empty function.
using Say = std::function<std::string()>;

Say saying(const std::string& word)
{
    if (word.empty())
        return {};
    return [word] { return word; };
}

std::string said(const Say& say)
{
    return say ? say() : std::string();
}

TEST(Hook, StartsEmpty)
{
    EXPECT_FALSE(Hook<Say>().get());
    EXPECT_EQ(Hook<const char*>().get(), nullptr);
    EXPECT_FALSE(Hook<bool>().get());
}

// Each set hands back the value before it, the empty function included.
TEST(Hook, SetHandsBackTheValueItReplaces)
{
    Hook<Say> hook;
    const std::vector<std::string> words = {"a", "b", "", "c", "c", ""};
    std::string before;
    for (const std::string& word : words) {
        SCOPED_TRACE(word.empty() ? "empty" : word);
        EXPECT_EQ(said(hook.set(saying(word))), before);
        EXPECT_EQ(said(hook.get()), word);
        before = word;
    }
}

// A scope sets its value while it lives, the empty function as well as any
// other, and puts back whatever it found, the empty function too.
TEST(Hook, AScopePutsBackTheValueItFound)
{
    struct Case {
        const char* found;
        const char* inScope;
    };
    const Case cases[] = {{"", "a"}, {"a", "b"}, {"a", ""}, {"", ""}, {"a", "a"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("found '") + c.found + "', in scope '" + c.inScope + "'");
        Hook<Say> hook;
        hook.set(saying(c.found));
        {
            const Hook<Say>::Scope scope(hook, saying(c.inScope));
            EXPECT_EQ(said(hook.get()), c.inScope);
        }
        EXPECT_EQ(said(hook.get()), c.found);
    }
}

TEST(Hook, NestedScopesPutBackInReverseOrder)
{
    Hook<Say> hook;
    hook.set(saying("program"));
    std::vector<std::string> seen;
    {
        const Hook<Say>::Scope outer(hook, saying("outer"));
        {
            const Hook<Say>::Scope middle(hook, saying(""));
            {
                const Hook<Say>::Scope inner(hook, saying("inner"));
                seen.push_back(said(hook.get()));
            }
            seen.push_back(said(hook.get()));
        }
        seen.push_back(said(hook.get()));
    }
    seen.push_back(said(hook.get()));
    EXPECT_EQ(seen, (std::vector<std::string>{"inner", "", "outer", "program"}));
}

TEST(Hook, AScopeLeftByAnExceptionPutsBack)
{
    Hook<Say> hook;
    hook.set(saying("program"));
    try {
        const Hook<Say>::Scope scope(hook, saying("step"));
        throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(said(hook.get()), "program");
}

// A function called from get()'s copy may replace the hook while it runs:
// it goes on with its own captures (a hook called in place would free them
// under it), and the lock is not held (it would wait for itself).
TEST(Hook, AFunctionMayReplaceItsHookWhileItRuns)
{
    Hook<Say> hook;
    const std::string word(100, 'w'); // on the heap, so a freed capture shows
    hook.set([&hook, word] {
        hook.set(saying("next"));
        return word;
    });
    EXPECT_EQ(said(hook.get()), word);
    EXPECT_EQ(said(hook.get()), "next");
}

// Threads setting one hook at once: every value set is handed back exactly
// once (or is the last one left), none is lost or handed back twice, and the
// functions read meanwhile are whole. The functions hold their number on the
// heap, so that one freed twice or torn shows under the Sanitizers too.
TEST(Hook, ThreadsSettingAndCallingAtOnceLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kSets = 20000;
    const auto numbered = [](int id) -> std::function<int()> {
        return [id = std::make_shared<int>(id)] { return *id; };
    };
    Hook<std::function<int()>> hook;
    hook.set(numbered(-1));
    std::vector<std::vector<int>> handedBack(kThreads);
    std::vector<int> badReads(kThreads, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // All start together, so that their sets meet.
            ++ready;
            while (ready < kThreads) {
            }
            for (int i = 0; i < kSets; ++i) {
                handedBack[t].push_back(hook.set(numbered(t * kSets + i))());
                const std::function<int()> read = hook.get();
                const int value = read ? read() : -2;
                if (value < -1 || value >= kThreads * kSets)
                    ++badReads[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> all{hook.get()()};
    for (const std::vector<int>& back : handedBack)
        all.insert(all.end(), back.begin(), back.end());
    std::sort(all.begin(), all.end());
    int mismatches = 0;
    for (int i = 0; i < int(all.size()); ++i)
        mismatches += all[i] != i - 1;
    EXPECT_EQ(all.size(), std::size_t(kThreads * kSets + 1));
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(badReads, std::vector<int>(kThreads, 0));
}

} // namespace
