#include <utils/RefBase.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <new>

namespace android {

namespace {

// A strong count at or above this bias means no strong reference has been
// handed out yet: the first incStrong is the one that finds exactly the bias.
constexpr int32_t kInitialStrong = 1 << 28;

bool overAligned(size_t align) { return align > __STDCPP_DEFAULT_NEW_ALIGNMENT__; }

}  // namespace

class RefBase::weakref_impl : public RefBase::weakref_type {
public:
    explicit weakref_impl(RefBase* base, bool created)
        : mStrong(created ? kInitialStrong + 1 : kInitialStrong), mBase(base) {}

    // The object's own weak reference counts as one; it is dropped in ~RefBase.
    std::atomic<int32_t> mStrong;
    std::atomic<int32_t> mWeak{1};
    RefBase* const mBase;
};

RefBase::Creation::Creation(size_t size, size_t align)
    : mMemory(overAligned(align) ? ::operator new(size, std::align_val_t(align))
                                 : ::operator new(size)),
      mSize(size),
      mAlign(align),
      mOuter(currentCreation()) {
    currentCreation() = this;
}

RefBase::Creation::~Creation() {
    currentCreation() = mOuter;
    if (mFinished) return;
    // The constructor threw: its subobjects are gone, the memory is ours to free.
    if (overAligned(mAlign)) {
        ::operator delete(mMemory, std::align_val_t(mAlign));
    } else {
        ::operator delete(mMemory);
    }
}

bool RefBase::Creation::claimFor(const RefBase* object) {
    if (mClaimedBy != nullptr) return false;
    const auto address = reinterpret_cast<uintptr_t>(object);
    const auto begin = reinterpret_cast<uintptr_t>(mMemory);
    if (address < begin || address >= begin + mSize) return false;
    mClaimedBy = object;
    return true;
}

void RefBase::Creation::finish(const RefBase* object) {
    mFinished = true;
    currentCreation() = mOuter;
    if (mClaimedBy == object) {
        object->finishCreation();
    } else {
        // Some other RefBase inside the memory was built first and took the
        // hidden reference; this object starts the ordinary way.
        object->incStrong(object);
    }
}

RefBase::Creation*& RefBase::currentCreation() {
    static thread_local Creation* current = nullptr;
    return current;
}

bool RefBase::claimCreation(const RefBase* object) {
    Creation* c = currentCreation();
    return c != nullptr && c->claimFor(object);
}

RefBase::RefBase() : mRefs(new weakref_impl(this, claimCreation(this))) {}

RefBase::~RefBase() {
    const int32_t strong = mRefs->mStrong.exchange(0, std::memory_order_relaxed);
    assert(strong == 0 || strong >= kInitialStrong);
    (void)strong;
    mRefs->decWeak(this);
}

void RefBase::incStrong(const void* /*id*/) const {
    const int32_t previous = mRefs->mStrong.fetch_add(1, std::memory_order_relaxed);
    assert(previous > 0);
    if (previous != kInitialStrong) return;
    mRefs->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
    const_cast<RefBase*>(this)->onFirstRef();
}

void RefBase::forceIncStrong(const void* id) const { incStrong(id); }

void RefBase::finishCreation() const {
    mRefs->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
    const_cast<RefBase*>(this)->onFirstRef();
}

void RefBase::decStrong(const void* id) const {
    const int32_t previous = mRefs->mStrong.fetch_sub(1, std::memory_order_acq_rel);
    assert(previous > 0);
    if (previous != 1) return;
    RefBase* self = const_cast<RefBase*>(this);
    self->onLastStrongRef(id);
    delete self;
}

int32_t RefBase::getStrongCount() const {
    const int32_t count = mRefs->mStrong.load(std::memory_order_relaxed);
    return count >= kInitialStrong ? count - kInitialStrong : count;
}

RefBase::weakref_type* RefBase::createWeak(const void* id) const {
    mRefs->incWeak(id);
    return mRefs;
}

RefBase::weakref_type* RefBase::getWeakRefs() const { return mRefs; }

void RefBase::onFirstRef() {}

void RefBase::onLastStrongRef(const void* /*id*/) {}

RefBase* RefBase::weakref_type::refBase() const {
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefBase::weakref_type::incWeak(const void* /*id*/) {
    static_cast<weakref_impl*>(this)->mWeak.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::weakref_type::decWeak(const void* /*id*/) {
    auto* impl = static_cast<weakref_impl*>(this);
    const int32_t previous = impl->mWeak.fetch_sub(1, std::memory_order_acq_rel);
    assert(previous > 0);
    if (previous != 1) return;
    delete impl;
}

bool RefBase::weakref_type::attemptIncStrong(const void* /*id*/) {
    auto* impl = static_cast<weakref_impl*>(this);
    int32_t count = impl->mStrong.load(std::memory_order_relaxed);
    // Zero means the last strong reference is gone and the object with it.
    do {
        if (count <= 0) return false;
    } while (!impl->mStrong.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
    if (count == kInitialStrong) {
        impl->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
        impl->mBase->onFirstRef();
    }
    return true;
}

int32_t RefBase::weakref_type::getWeakCount() const {
    // Less the object's own reference while it lives.
    const auto* impl = static_cast<const weakref_impl*>(this);
    const int32_t strong = impl->mStrong.load(std::memory_order_relaxed);
    return impl->mWeak.load(std::memory_order_relaxed) - (strong != 0 ? 1 : 0);
}

}  // namespace android
