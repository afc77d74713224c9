// Anchors the interfaces' meta-objects (signals of FocusProbe and SessionEvents) in this library.
#include "platform.h"
