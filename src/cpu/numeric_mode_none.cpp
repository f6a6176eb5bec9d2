/*
 * Both calls do nothing, so their order and number are free.
 */
#include "cpu/numeric_mode.hpp"

namespace quadrix::platform {

void set_extended_numeric_mode() {}
void set_program_numeric_mode() {}

}  // namespace quadrix::platform
