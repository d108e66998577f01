/*
 * Forwards to a heap-allocated platform mutex that lives as long as its CLock.
 */
#include "support/Lock.h"

CLock::CLock() : m_pSection(new plat::Mutex) {}

CLock::~CLock() { delete m_pSection; }

void CLock::Enter() { m_pSection->Lock(); }

void CLock::Leave() { m_pSection->Unlock(); }
