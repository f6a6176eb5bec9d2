#pragma once

// An interface that names a realisation.
#include <cstdint>

#include "posix/session.hpp"
