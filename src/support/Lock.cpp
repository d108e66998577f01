#include "support/Lock.h"

#ifdef TARVO_LOCK_RANKS
#include <cstdio>
#include <cstdlib>

namespace {

// Deeper than any path of the library, re-entries included.
const int kMaxHeld = 32;

// The locks this thread holds, in the order taken; trivially built, so no thread pays for it
// at its start or end.
struct SHeldLocks {
    const CLock *locks[kMaxHeld];
    int count;
};
thread_local SHeldLocks t_held;

// `format` names two texts.
[[noreturn]] void Breach(const char *format, const char *first, const char *second) {
    std::fprintf(stderr, format, first, second);
    std::fflush(stderr);
    std::abort();
}

// Before taking `lock`: held already (re-entry), or of a rank above every lock held.
void CheckRank(const CLock &lock) {
    const CLock *highest = nullptr;
    for (int i = 0; i < t_held.count; ++i) {
        const CLock *held = t_held.locks[i];
        if (held == &lock) return;
        if (!highest || held->Rank() > highest->Rank()) highest = held;
    }
    if (highest && highest->Rank() >= lock.Rank()) {
        Breach("lock order breach: taking \"%s\" while holding \"%s\"\n",
               LockRankName(lock.Rank()), LockRankName(highest->Rank()));
    }
}

void NoteTaken(const CLock &lock) {
    if (t_held.count == kMaxHeld) {
        Breach("lock order breach: \"%s\" taken %s\n", LockRankName(lock.Rank()),
               "deeper than the check follows");
    }
    t_held.locks[t_held.count++] = &lock;
}

// The latest entry of `lock`: guards may end in another order than they began.
void NoteLeft(const CLock &lock) {
    for (int i = t_held.count - 1; i >= 0; --i) {
        if (t_held.locks[i] != &lock) continue;
        for (int j = i + 1; j < t_held.count; ++j) t_held.locks[j - 1] = t_held.locks[j];
        --t_held.count;
        return;
    }
    Breach("lock order breach: \"%s\" left %s\n", LockRankName(lock.Rank()),
           "by a thread that does not hold it");
}

}  // namespace

void CheckNoLockHeld(const char *where) {
    if (!t_held.count) return;
    Breach("lock order breach: %s while holding \"%s\"\n", where,
           LockRankName(t_held.locks[t_held.count - 1]->Rank()));
}
#endif

CLock::CLock(ELockRank rank) : m_pSection(new plat::Mutex), m_rank(rank) {}

CLock::~CLock() { delete m_pSection; }

#ifdef TARVO_LOCK_RANKS
void CLock::Enter() {
    CheckRank(*this);
    m_pSection->Lock();
    NoteTaken(*this);
}

void CLock::Leave() {
    NoteLeft(*this);
    m_pSection->Unlock();
}
#else
void CLock::Enter() { m_pSection->Lock(); }

void CLock::Leave() { m_pSection->Unlock(); }
#endif
