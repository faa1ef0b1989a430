#pragma once

// The atomic file writer moved to the platform layer, where the settings code shares it.
#include "platform/AtomicFile.h"
