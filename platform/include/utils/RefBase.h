// Intrusive reference counting: RefBase with strong (sp) and weak (wp) pointers.
//
// Every RefBase carries a strong and a weak count in a separate control block
// (weakref_type), so weak references outlive the object they point to.
//
// Contract:
// - The object is destroyed when its strong count drops from 1 to 0. An object
//   that never had a strong reference is not destroyed by weak references; its
//   owner deletes it, and must not promote weak references to it meanwhile.
// - onFirstRef() runs once, when the first strong reference is taken (for an
//   object built by sp<T>::make: once its constructor has returned).
// - onLastStrongRef() runs right before destruction by the last strong release.
// - wp<T>::promote() yields a strong pointer while the object lives, and null
//   once its last strong reference is gone; a promotion never revives it.
// - The control block is freed when the object is gone and no weak reference
//   is left: the living object holds one weak reference on its own block.
//
// Strong references to `this` inside a constructor: an object built by
// sp<T>::make(args...) is born holding one hidden strong reference, which
// make() hands to the sp it returns once the constructor has returned. Until
// then the strong count cannot fall to zero, so the constructor may take and
// drop sp<T>(this) (or hand it to another thread) without destroying the
// object. C++ offers no hook at the end of a constructor, so an object built
// with a plain `new T` cannot be told apart from a finished one: there the
// first strong reference taken in the constructor is the object's first, and
// dropping it destroys the object, as on Android. Build such classes with
// sp<T>::make. make() allocates with the global operator new.
//
// All counts are atomic: references may be taken and dropped from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace android {

class RefBase {
public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    void forceIncStrong(const void* id) const;
    // For tests and diagnostics only: the value may change at any moment.
    int32_t getStrongCount() const;

    class weakref_type {
    public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // Takes a strong reference if the object still lives; false otherwise.
        bool attemptIncStrong(const void* id);
        int32_t getWeakCount() const;

    protected:
        weakref_type() = default;
        ~weakref_type() = default;
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

protected:
    RefBase();
    virtual ~RefBase();

    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);

private:
    friend class weakref_type;
    class weakref_impl;
    template <typename T>
    friend class sp;

    // Memory for one object that sp<T>::make is building on this thread. The
    // RefBase constructed inside it starts with the hidden strong reference.
    class Creation {
    public:
        Creation(size_t size, size_t align);
        ~Creation();
        void* memory() const { return mMemory; }
        // Construction is over: the hidden reference becomes the caller's.
        void finish(const RefBase* object);

    private:
        friend class RefBase;
        // True for the first RefBase constructed inside the memory.
        bool claimFor(const RefBase* object);

        Creation(const Creation&) = delete;
        Creation& operator=(const Creation&) = delete;

        void* mMemory;
        size_t mSize;
        size_t mAlign;
        bool mFinished = false;
        const RefBase* mClaimedBy = nullptr;
        Creation* mOuter;
    };

    static Creation*& currentCreation();
    static bool claimCreation(const RefBase* object);
    void finishCreation() const;

    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    weakref_impl* const mRefs;
};

template <typename T>
class wp;

// Strong pointer: holds one strong reference to a RefBase-derived object.
template <typename T>
class sp {
public:
    sp() noexcept : m_ptr(nullptr) {}
    sp(std::nullptr_t) noexcept : m_ptr(nullptr) {}
    sp(T* other) : m_ptr(other) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    sp(const sp<T>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    sp(sp<T>&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(U* other) : m_ptr(other) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(const sp<U>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(sp<U>&& other) noexcept : m_ptr(other.m_ptr) {
        other.m_ptr = nullptr;
    }
    ~sp() {
        if (m_ptr) m_ptr->decStrong(this);
    }

    sp& operator=(const sp<T>& other) {
        T* old = m_ptr;
        if (other.m_ptr) other.m_ptr->incStrong(this);
        m_ptr = other.m_ptr;
        if (old) old->decStrong(this);
        return *this;
    }
    sp& operator=(sp<T>&& other) noexcept {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            if (old) old->decStrong(this);
        }
        return *this;
    }
    sp& operator=(T* other) {
        T* old = m_ptr;
        if (other) other->incStrong(this);
        m_ptr = other;
        if (old) old->decStrong(this);
        return *this;
    }
    sp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp& operator=(const sp<U>& other) {
        return *this = static_cast<T*>(other.get());
    }

    // Builds an object and takes its first strong reference; the constructor
    // may use sp<T>(this) safely (see the top of this file).
    template <typename... Args>
    static sp<T> make(Args&&... args) {
        RefBase::Creation creation(sizeof(T), alignof(T));
        T* object = new (creation.memory()) T(std::forward<Args>(args)...);
        creation.finish(object);
        return adopt(object);
    }

    void clear() {
        T* old = m_ptr;
        m_ptr = nullptr;
        if (old) old->decStrong(this);
    }

    T* get() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }

private:
    template <typename U>
    friend class sp;
    template <typename U>
    friend class wp;

    // Takes over a strong reference that wp<T>::promote already took.
    static sp<T> adopt(T* ptr) {
        sp<T> result;
        result.m_ptr = ptr;
        return result;
    }

    T* m_ptr;
};

template <typename T, typename U>
bool operator==(const sp<T>& a, const sp<U>& b) { return a.get() == b.get(); }
template <typename T, typename U>
bool operator!=(const sp<T>& a, const sp<U>& b) { return a.get() != b.get(); }
template <typename T, typename U>
bool operator==(const sp<T>& a, const U* b) { return a.get() == b; }
template <typename T, typename U>
bool operator!=(const sp<T>& a, const U* b) { return a.get() != b; }
template <typename T>
bool operator==(const sp<T>& a, std::nullptr_t) { return a.get() == nullptr; }
template <typename T>
bool operator!=(const sp<T>& a, std::nullptr_t) { return a.get() != nullptr; }
template <typename T>
bool operator<(const sp<T>& a, const sp<T>& b) { return std::less<T*>()(a.get(), b.get()); }

// Weak pointer: keeps the control block alive, not the object.
template <typename T>
class wp {
public:
    wp() noexcept : m_ptr(nullptr), m_refs(nullptr) {}
    wp(std::nullptr_t) noexcept : wp() {}
    wp(T* other) : m_ptr(other), m_refs(other ? other->createWeak(this) : nullptr) {}
    wp(const sp<T>& other) : wp(other.get()) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    wp(const sp<U>& other) : wp(static_cast<T*>(other.get())) {}
    wp(const wp<T>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_refs) m_refs->incWeak(this);
    }
    wp(wp<T>&& other) noexcept : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        other.m_ptr = nullptr;
        other.m_refs = nullptr;
    }
    ~wp() {
        if (m_refs) m_refs->decWeak(this);
    }

    wp& operator=(const wp<T>& other) {
        if (other.m_refs) other.m_refs->incWeak(this);
        if (m_refs) m_refs->decWeak(this);
        m_ptr = other.m_ptr;
        m_refs = other.m_refs;
        return *this;
    }
    wp& operator=(wp<T>&& other) noexcept {
        if (this != &other) {
            if (m_refs) m_refs->decWeak(this);
            m_ptr = other.m_ptr;
            m_refs = other.m_refs;
            other.m_ptr = nullptr;
            other.m_refs = nullptr;
        }
        return *this;
    }
    wp& operator=(const sp<T>& other) { return *this = wp<T>(other); }
    wp& operator=(T* other) { return *this = wp<T>(other); }

    sp<T> promote() const {
        if (m_ptr && m_refs->attemptIncStrong(this)) return sp<T>::adopt(m_ptr);
        return sp<T>();
    }

    void clear() {
        if (m_refs) m_refs->decWeak(this);
        m_ptr = nullptr;
        m_refs = nullptr;
    }

    // The raw pointer, which may dangle; for identity comparisons only.
    T* unsafe_get() const { return m_ptr; }
    RefBase::weakref_type* get_refs() const { return m_refs; }

    bool operator==(const wp<T>& o) const { return m_ptr == o.m_ptr; }
    bool operator!=(const wp<T>& o) const { return m_ptr != o.m_ptr; }
    bool operator==(const T* o) const { return m_ptr == o; }
    bool operator!=(const T* o) const { return m_ptr != o; }
    bool operator<(const wp<T>& o) const { return std::less<T*>()(m_ptr, o.m_ptr); }

private:
    T* m_ptr;
    RefBase::weakref_type* m_refs;
};

}  // namespace android
