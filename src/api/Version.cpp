// The exported version query: the version this library was built as.
#include "tarvo/TarvoLib.h"

extern "C" TARVO_API const char *TARVO_CALL TARVO_GetVersion(void) { return TARVO_VERSION_STRING; }
