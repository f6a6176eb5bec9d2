// What the static program says when an exception escapes, linked in place
// of libstdc++'s verbose terminate handler (ld --wrap). That handler names
// the exception's type through the demangler, which would bring its tables
// and their relocations into every start of the program; this one names the
// type as the compiler spells it, then gives what() and aborts the same way.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>

#include "posix/fd_io.hpp"

namespace {

void say(const char* text) { (void)quadrix::posix::write_all(2, text, std::strlen(text)); }

}  // namespace

// The name is the linker's: --wrap sends libstdc++'s calls here.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" [[noreturn]] void __wrap__ZN9__gnu_cxx27__verbose_terminate_handlerEv()
{
    static bool terminating = false;
    if (terminating) {
        say("terminate called recursively\n");
        std::abort();
    }
    terminating = true;

    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        say("terminate called without an active exception\n");
        std::abort();
    }
    say("terminate called after throwing an instance of '");
    say(type->name());
    say("'\n");
    try {
        throw;
    } catch (const std::exception& exception) {
        say("  what():  ");
        say(exception.what());
        say("\n");
    } catch (...) {
    }
    std::abort();
}
