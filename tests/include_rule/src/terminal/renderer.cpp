// A protocol file that writes to a descriptor itself.
#include <unistd.h>

#include <string>

#include "platform/cell_screen.hpp"
