/*
 * Keeps bytes in one heap block, added at the write position and taken from the read position; the
 * unread bytes lie between the two. Append goes through Reserve, which first tries to win back
 * consumed space with Compact and allocates only when that is not enough. Any call that moves or
 * frees the storage ends the validity of pointers from ReadPtr and Data. There is no locking here,
 * so threads sharing a buffer must serialise their calls.
 */
#include "session/NetBuffer.h"

#include <cstring>
#include <new>

namespace {
const uint32_t kDefaultGrowStep = 4096;
}

CNetBuffer::CNetBuffer()
    : m_pData(nullptr), m_nCapacity(0), m_nWrite(0), m_nRead(0), m_nGrowStep(kDefaultGrowStep),
      m_nDirtyEnd(0) {}

CNetBuffer::~CNetBuffer() { delete[] m_pData; }

bool CNetBuffer::Reserve(uint32_t n) {
    if (uint64_t(m_nWrite) + n <= m_nCapacity) return true;
    Compact();
    if (uint64_t(m_nWrite) + n <= m_nCapacity) return true;

    uint64_t grow = n;
    const uint64_t shortfall = uint64_t(m_nWrite) + n - m_nCapacity;
    // A small shortfall enlarges the capacity by a third, to save repeated copying. With capacity
    // 30000, write position 29000 and n = 2000, the shortfall is 1000, grow becomes 11000 and the
    // new size 40000. With n = 20000 the shortfall of 19000 is too large, so grow stays 20000 and
    // the size is 49000.
    if (shortfall < m_nCapacity / 3) grow = m_nCapacity / 3 + m_nCapacity - m_nWrite;
    if (grow < m_nGrowStep) grow = m_nGrowStep;
    const uint64_t size = m_nWrite + grow;
    if (size > UINT32_MAX) return false;

    uint8_t *data = new (std::nothrow) uint8_t[size_t(size)];
    if (!data) return false;
    // Copies from offset 0, consumed bytes included, so m_nRead stays correct in the new block.
    if (m_nWrite) memcpy(data, m_pData, m_nWrite);
    memset(data + m_nWrite, 0, size_t(grow));
    delete[] m_pData;
    m_pData = data;
    m_nCapacity = uint32_t(size);
    m_nDirtyEnd = m_nWrite;
    return true;
}

bool CNetBuffer::Append(const void *bytes, uint32_t n) {
    if (!Reserve(n)) return false;
    if (n) memcpy(m_pData + m_nWrite, bytes, n);
    m_nWrite += n;
    // Clears what earlier, longer contents left behind: after 100 bytes were written and consumed,
    // appending 10 zeroes offsets 10 to 99.
    if (m_nDirtyEnd > m_nWrite) memset(m_pData + m_nWrite, 0, m_nDirtyEnd - m_nWrite);
    m_nDirtyEnd = m_nWrite;
    return true;
}

bool CNetBuffer::Consume(uint32_t n) {
    const uint32_t unread = m_nWrite - m_nRead;
    m_nRead += n < unread ? n : unread;
    ResetIfEmpty();
    return true;
}

bool CNetBuffer::ConsumeAll() {
    m_nRead = m_nWrite;
    ResetIfEmpty();
    return true;
}

bool CNetBuffer::Compact() {
    const uint32_t unread = m_nWrite - m_nRead;
    // With 100 bytes written, 60 read leaves 40 to move into the free front; 40 read leaves 60,
    // which would overlap, so they stay.
    if (m_nRead == 0 || unread > m_nRead) return true;
    if (unread) memcpy(m_pData, m_pData + m_nRead, unread);
    // m_nDirtyEnd is left alone, so it still covers the old bytes above the new write position.
    m_nWrite = unread;
    m_nRead = 0;
    return true;
}

bool CNetBuffer::Trim(uint32_t keep) {
    const uint32_t unread = Readable();
    if (m_nCapacity <= keep || unread > keep) return true;
    if (unread == 0) {
        Release();
        return true;
    }
    uint8_t *data = new (std::nothrow) uint8_t[keep];
    if (!data) return false;
    memcpy(data, m_pData + m_nRead, unread);
    memset(data + unread, 0, keep - unread);
    delete[] m_pData;
    m_pData = data;
    m_nCapacity = keep;
    m_nRead = 0;
    m_nWrite = m_nDirtyEnd = unread;
    return true;
}

void CNetBuffer::Release() {
    delete[] m_pData;
    m_pData = nullptr;
    m_nCapacity = m_nWrite = m_nRead = m_nDirtyEnd = 0;
}

void CNetBuffer::ResetIfEmpty() {
    if (m_nRead == m_nWrite) m_nRead = m_nWrite = 0;
}
