// The length of a listening socket's queue of connections not yet accepted. The web server
// listens with a queue of five: a burst of connections (a page's requests beside many streams)
// then has its later ones dropped by the system and tried again by the client a second later.
#pragma once

// Asks the system for its longest queue on `listening`, a socket that listens already.
void LengthenListenQueue(int listening);
