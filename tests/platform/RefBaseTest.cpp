/*
 * Checks the life cycle of reference-counted objects held through sp and wp: when the hooks run,
 * when the object is destroyed, and what the counts say. Objects report into an Events that the
 * test owns, which can therefore be read after the object is gone and must be declared before the
 * pointers that keep the object alive. The middle part deals with constructors that take
 * references to their own object, which may fall back to zero before make() has returned. The last
 * two tests repeat the counting and the final release under contention.
 */
#include <utils/RefBase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace android {
namespace {

// Counts what happens to instances, so a test can see destruction and hooks.
struct Events {
    // Atomic because the hooks and the destructor run on whichever thread takes the first or drops
    // the last reference.
    std::atomic<int> firstRefs{0};
    std::atomic<int> lastStrongRefs{0};
    std::atomic<int> destroyed{0};
};

// Base of most objects under test. It borrows the Events, which must outlive it because even the
// destructor writes there.
class Tracked : public virtual RefBase {
public:
    explicit Tracked(Events* events) : mEvents(events) {}
    ~Tracked() override { mEvents->destroyed++; }

protected:
    void onFirstRef() override { mEvents->firstRefs++; }
    void onLastStrongRef(const void*) override {
        // Still whole: the destructor has not begun.
        EXPECT_EQ(mEvents->destroyed.load(), 0);
        mEvents->lastStrongRefs++;
    }

    Events* const mEvents;
};

TEST(RefBaseTest, LastStrongReferenceDestroysOnce) {
    Events events;
    {
        sp<Tracked> a = sp<Tracked>::make(&events);
        sp<Tracked> b = a;
        sp<Tracked> c = std::move(b);
        EXPECT_EQ(b, nullptr);
        // The move handed b's reference to c without adding one, so only a and c count. Once a is
        // cleared, c alone keeps the object until the block ends.
        EXPECT_EQ(a->getStrongCount(), 2);
        a.clear();
        EXPECT_EQ(events.destroyed.load(), 0);
    }
    EXPECT_EQ(events.firstRefs.load(), 1);
    EXPECT_EQ(events.lastStrongRefs.load(), 1);
    EXPECT_EQ(events.destroyed.load(), 1);
}

TEST(RefBaseTest, RawNewGetsOnFirstRefAtFirstStrongReference) {
    Events events;
    Tracked* raw = new Tracked(&events);
    EXPECT_EQ(events.firstRefs.load(), 0);
    sp<Tracked> first(raw);
    // The count lives in the object, not in the sp, so a second sp made from the same raw pointer
    // joins the first instead of starting a count of its own.
    sp<Tracked> second(raw);
    EXPECT_EQ(events.firstRefs.load(), 1);
    first.clear();
    second.clear();
    EXPECT_EQ(events.destroyed.load(), 1);
}

TEST(RefBaseTest, AssignmentReleasesTheOldObject) {
    Events oldEvents, newEvents;
    sp<Tracked> p = sp<Tracked>::make(&oldEvents);
    // The new object is complete before the old one is released, and each reports to its own
    // Events, so the two cannot be confused.
    p = sp<Tracked>::make(&newEvents);
    EXPECT_EQ(oldEvents.destroyed.load(), 1);
    EXPECT_EQ(newEvents.destroyed.load(), 0);
    sp<Tracked>& alias = p;
    // With p as the sole holder, releasing before acquiring would take the count from 1 to 0 and
    // destroy the object in the middle of the assignment.
    p = alias;  // assigning an object to its own holder keeps it
    EXPECT_EQ(newEvents.destroyed.load(), 0);
    p = nullptr;
    EXPECT_EQ(newEvents.destroyed.load(), 1);
}

TEST(RefBaseTest, PromoteSucceedsWhileAliveAndFailsAfterDestruction) {
    Events events;
    sp<Tracked> strong = sp<Tracked>::make(&events);
    wp<Tracked> weak = strong;
    wp<Tracked> copy = weak;
    {
        sp<Tracked> promoted = weak.promote();
        ASSERT_NE(promoted, nullptr);
        EXPECT_EQ(promoted.get(), strong.get());
        EXPECT_EQ(strong->getStrongCount(), 2);
    }
    strong.clear();
    EXPECT_EQ(events.destroyed.load(), 1);
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_EQ(copy.promote(), nullptr);
    EXPECT_EQ(events.firstRefs.load(), 1);  // a failed promotion does not revive
    // The counting block outlives the object for as long as weak and copy point to it, which is
    // what lets promote() fail cleanly after the destruction.
    EXPECT_EQ(weak.get_refs()->getWeakCount(), 2);
}

TEST(RefBaseTest, WeakReferencesAloneDoNotDestroy) {
    Events events;
    Tracked* raw = new Tracked(&events);
    {
        wp<Tracked> weak(raw);
        EXPECT_EQ(weak.get_refs()->getWeakCount(), 1);
    }
    // Losing the last weak reference is no reason to destroy an object that has never had a strong
    // one, so raw is still valid and can be used again below.
    EXPECT_EQ(events.destroyed.load(), 0);
    // Promotion of an object never strongly held takes its first reference.
    wp<Tracked> weak(raw);
    sp<Tracked> strong = weak.promote();
    ASSERT_NE(strong, nullptr);
    EXPECT_EQ(events.firstRefs.load(), 1);
    strong.clear();
    EXPECT_EQ(events.destroyed.load(), 1);
    EXPECT_EQ(weak.promote(), nullptr);
}

// Takes and drops strong references to itself while being built.
class SelfReferencing : public Tracked {
public:
    explicit SelfReferencing(Events* events) : Tracked(events) {
        // When the body ends, again and self are dropped and the strong count is back at zero
        // before make() has its own reference. That must not count as the last release, or make()
        // would return a destroyed object.
        sp<SelfReferencing> self(this);
        mWeakSelf = self;
        sp<SelfReferencing> again = mWeakSelf.promote();
        EXPECT_NE(again, nullptr);
        mBuilt = true;
    }
    bool built() const { return mBuilt; }

private:
    wp<SelfReferencing> mWeakSelf;
    bool mBuilt = false;
};

TEST(RefBaseTest, StrongReferenceFromThisInConstructorKeepsObjectAlive) {
    Events events;
    sp<SelfReferencing> object = sp<SelfReferencing>::make(&events);
    EXPECT_EQ(events.destroyed.load(), 0);
    EXPECT_TRUE(object->built());
    EXPECT_EQ(object->getStrongCount(), 1);
    EXPECT_EQ(events.firstRefs.load(), 1);  // once, after construction
    object.clear();
    EXPECT_EQ(events.destroyed.load(), 1);
}

// Hands a reference to itself to another thread, which drops it at once.
class SharingWithThread : public Tracked {
public:
    explicit SharingWithThread(Events* events) : Tracked(events) {
        sp<SharingWithThread> self(this);
        // The join makes sure the other thread drops its reference while the constructor is still
        // running. The release thus comes from a thread that is not inside make(), and it must not
        // destroy the object either. The lambda is mutable because clear() changes the captured
        // sp.
        std::thread([held = std::move(self)]() mutable { held.clear(); }).join();
    }
};

TEST(RefBaseTest, ReferenceFromConstructorDroppedOnAnotherThreadKeepsObjectAlive) {
    Events events;
    sp<SharingWithThread> object = sp<SharingWithThread>::make(&events);
    EXPECT_EQ(events.destroyed.load(), 0);
    EXPECT_EQ(object->getStrongCount(), 1);
    object.clear();
    EXPECT_EQ(events.destroyed.load(), 1);
}

// Builds another object with make() inside its own constructor.
class Nesting : public Tracked {
public:
    Nesting(Events* events, Events* innerEvents)
        : Tracked(events), mInner(sp<SelfReferencing>::make(innerEvents)) {
        sp<Nesting> self(this);
    }

private:
    sp<SelfReferencing> mInner;
};

TEST(RefBaseTest, NestedMakeInConstructorKeepsBothObjectsAlive) {
    Events outer, inner;
    sp<Nesting> object = sp<Nesting>::make(&outer, &inner);
    EXPECT_EQ(outer.destroyed.load() + inner.destroyed.load(), 0);
    EXPECT_EQ(object->getStrongCount(), 1);
    object.clear();
    EXPECT_EQ(outer.destroyed.load(), 1);
    // The inner object goes with mInner, its only strong holder, when the outer one is destroyed.
    EXPECT_EQ(inner.destroyed.load(), 1);
}

class ThrowingConstructor : public Tracked {
public:
    explicit ThrowingConstructor(Events* events) : Tracked(events) {
        // Unwinding drops this reference before the base destructor runs. If that drop destroyed
        // the object, the Tracked destructor would run twice and the test would count 2.
        sp<ThrowingConstructor> self(this);
        throw 7;
    }
};

TEST(RefBaseTest, MakeWhoseConstructorThrowsFreesTheMemory) {
    Events events;
    EXPECT_THROW(sp<ThrowingConstructor>::make(&events), int);
    EXPECT_EQ(events.destroyed.load(), 1);  // the Tracked base, unwound
    // The next make() on this thread is unaffected.
    Events later;
    // SelfReferencing is used again because it depends on make() knowing that construction is
    // under way, so anything left behind by the throw would show here.
    sp<SelfReferencing> object = sp<SelfReferencing>::make(&later);
    EXPECT_EQ(later.destroyed.load(), 0);
}

// Stricter than the alignment plain operator new usually promises, so make() has to ask for
// aligned storage.
struct alignas(64) OverAligned : public RefBase {
    char payload[64];
};

TEST(RefBaseTest, MakeHonoursOverAlignment) {
    sp<OverAligned> object = sp<OverAligned>::make();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object.get()) % 64, 0u);
}

TEST(RefBaseTest, ConcurrentStrongAndWeakTrafficKeepsCountsExactAndDestroysOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    Events events;
    sp<Tracked> shared = sp<Tracked>::make(&events);
    wp<Tracked> weak = shared;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread's own reference keeps the object alive for the whole loop, so every
            // promote() below has to succeed.
            sp<Tracked> mine = shared;
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                // Neighbouring threads are in opposite branches at the same i: with i = 0, thread
                // 0 copies strong pointers while thread 1 promotes.
                if ((i + t) % 2 == 0) {
                    sp<Tracked> copy = mine;
                    sp<Tracked> another = copy;
                } else {
                    sp<Tracked> promoted = weak.promote();
                    EXPECT_NE(promoted, nullptr);
                    wp<Tracked> weakCopy = promoted;
                }
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared->getStrongCount(), 1);
    // Only wp holders are counted here, so the result is 1 although shared still holds a strong
    // reference.
    EXPECT_EQ(weak.get_refs()->getWeakCount(), 1);
    EXPECT_EQ(events.firstRefs.load(), 1);
    shared.clear();
    EXPECT_EQ(events.destroyed.load(), 1);
    EXPECT_EQ(events.lastStrongRefs.load(), 1);
}

TEST(RefBaseTest, RacingLastReleasesDestroyExactlyOnce) {
    constexpr int kRounds = 2000;
    constexpr int kThreads = 4;
    for (int round = 0; round < kRounds; ++round) {
        Events events;
        // The temporary is gone after this statement, which leaves exactly kThreads strong
        // references, one per slot. Each thread clears only its own slot, so the vector needs no
        // lock.
        std::vector<sp<Tracked>> holders(kThreads, sp<Tracked>::make(&events));
        wp<Tracked> weak = holders[0];
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&holders, &weak, t] {
                // If this succeeds, promoted may outlast all the slots, and the object is then
                // destroyed when the lambda returns. Whichever release comes last, the checks
                // after the join must see one destruction.
                sp<Tracked> promoted = weak.promote();  // may or may not succeed
                holders[t].clear();
            });
        }
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(events.destroyed.load(), 1);
        ASSERT_EQ(events.lastStrongRefs.load(), 1);
        ASSERT_EQ(weak.promote(), nullptr);
    }
}

}  // namespace
}  // namespace android
