// A growable byte buffer with a read and a write position.
#pragma once

#include <cstdint>

class CNetBuffer {
public:
    CNetBuffer();
    ~CNetBuffer();
    CNetBuffer(const CNetBuffer &) = delete;
    CNetBuffer &operator=(const CNetBuffer &) = delete;

    // Afterwards at least n bytes fit behind the write position; false when storage could
    // not be grown (the buffer is unchanged then).
    bool Reserve(uint32_t n);
    bool Append(const void *bytes, uint32_t n);
    uint8_t *ReadPtr() const { return m_pData ? m_pData + m_nRead : nullptr; }
    uint32_t Readable() const { return m_nWrite == 0 ? 0 : m_nWrite - m_nRead; }
    // Both positions return to 0 whenever the buffer becomes empty.
    bool Consume(uint32_t n);
    bool ConsumeAll();
    // Moves the unread bytes to the front, but only when the move cannot overlap.
    bool Compact();
    // Storage beyond `keep` bytes is given back once the unread bytes fit in `keep`: the
    // unread bytes move to storage of `keep` bytes, or all of it goes when none are left.
    // False when that storage could not be had (the buffer is unchanged then).
    bool Trim(uint32_t keep);
    void Release();

    uint32_t GrowStep() const { return m_nGrowStep; }
    void SetGrowStep(uint32_t step) { m_nGrowStep = step; }
    uint8_t *Data() const { return m_pData; }
    uint32_t Capacity() const { return m_nCapacity; }

private:
    void ResetIfEmpty();

    uint8_t *m_pData;
    uint32_t m_nCapacity;
    uint32_t m_nWrite;
    uint32_t m_nRead;
    uint32_t m_nGrowStep;
    // Bytes at and above this offset are zero: the zeroing behind the write position then
    // touches only bytes that were written before, not the whole free tail.
    uint32_t m_nDirtyEnd;
};
