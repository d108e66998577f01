// The shared library loaded at run time as an application loads it: dlopen on POSIX,
// LoadLibrary on Windows; names looked up as they are exported.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

class LoadedLibrary {
public:
    explicit LoadedLibrary(std::string path) {
#ifdef _WIN32
        for (char &c : path)
            if (c == '/') c = '\\';
        m_pModule = LoadLibraryA(path.c_str());
#else
        // Kept mapped after dlclose: at exit the leak checker walks the thread storage of
        // every library the thread ever used, and crashes on one that is gone.
        m_pModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#endif
    }
    ~LoadedLibrary() { Unload(); }
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    bool Loaded() const { return m_pModule != nullptr; }
    // Why the load failed.
    static std::string LastError() {
#ifdef _WIN32
        return "error " + std::to_string(GetLastError());
#else
        const char *text = dlerror();
        return text ? text : "";
#endif
    }

    void *Find(const char *name) const {
        if (!m_pModule) return nullptr;
#ifdef _WIN32
        return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(m_pModule), name));
#else
        return dlsym(m_pModule, name);
#endif
    }
    template <typename Fn> Fn Function(const char *name) const {
        return reinterpret_cast<Fn>(Find(name));
    }

    // True when the system released the library.
    bool Unload() {
        if (!m_pModule) return true;
#ifdef _WIN32
        const bool done = FreeLibrary(static_cast<HMODULE>(m_pModule)) != 0;
#else
        const bool done = dlclose(m_pModule) == 0;
#endif
        m_pModule = nullptr;
        return done;
    }

private:
    void *m_pModule = nullptr;
};
