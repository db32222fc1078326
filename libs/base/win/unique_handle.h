/*
 * One move-only owner template closes Win32 handles, and a small traits type per handle kind
 * supplies the handle type, the empty value and the closing call. Ownership moves through
 * release(), and closing goes through reset(), which the destructor and move assignment also use.
 */
#pragma once
// RAII owners for Win32 handles. A handle never crosses a function boundary naked.

#include <windows.h>

#include <utility>

namespace base::win {

template <class Traits>
class UniqueHandle {
public:
    using pointer = typename Traits::pointer;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer value) noexcept : value_(value) {}
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    pointer get() const noexcept { return value_; }
    // Compares with the traits' empty value, not with null, so a failed CreateFileW result tests
    // false in a UniqueFileHandle.
    explicit operator bool() const noexcept { return value_ != Traits::invalid(); }

    pointer release() noexcept { return std::exchange(value_, Traits::invalid()); }
    void reset(pointer value = Traits::invalid()) noexcept {
        // The new value is stored before the old handle is closed, so code that runs during the
        // close, such as a window procedure under DestroyWindow, already sees the new state. Do
        // not pass the handle already held: it would be closed and kept.
        pointer old = std::exchange(value_, value);
        if (old != Traits::invalid()) Traits::close(old);
    }

private:
    pointer value_ = Traits::invalid();
};

struct KernelHandleTraits {  // events, processes, threads, pipes opened by name: null when empty
    using pointer = HANDLE;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::CloseHandle(h); }
};

struct FileHandleTraits {  // CreateFile and CreateNamedPipe: INVALID_HANDLE_VALUE when empty
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer h) noexcept { ::CloseHandle(h); }
};

struct WindowTraits {
    using pointer = HWND;
    static pointer invalid() noexcept { return nullptr; }
    // DestroyWindow works only on the thread that created the window, so the owner must be reset
    // or destroyed there.
    static void close(pointer h) noexcept { ::DestroyWindow(h); }
};

struct GdiObjectTraits {
    using pointer = HGDIOBJ;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::DeleteObject(h); }
};

struct MemoryDcTraits {
    using pointer = HDC;
    static pointer invalid() noexcept { return nullptr; }
    // For contexts made by CreateCompatibleDC; one obtained from GetDC goes back through ReleaseDC
    // instead.
    static void close(pointer h) noexcept { ::DeleteDC(h); }
};

struct ModuleTraits {
    using pointer = HMODULE;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::FreeLibrary(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
using UniqueWindow = UniqueHandle<WindowTraits>;
using UniqueGdiObject = UniqueHandle<GdiObjectTraits>;
using UniqueMemoryDc = UniqueHandle<MemoryDcTraits>;
using UniqueModule = UniqueHandle<ModuleTraits>;

}  // namespace base::win
