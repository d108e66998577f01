#include "dash/ListenQueue.h"

#include <sys/socket.h>

void LengthenListenQueue(int listening) {
    // Listening again on a listening socket changes only its queue's length.
    ::listen(listening, SOMAXCONN);
}
