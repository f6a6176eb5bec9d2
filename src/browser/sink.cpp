/*
 * Hands the renderer's bytes straight to the page's glue, keeping none.
 */
#include "browser/sink.hpp"

#include "browser/host.hpp"

namespace quadrix::browser {

void Sink::write(std::string_view bytes) { quadrix_host_write(bytes.data(), static_cast<int>(bytes.size())); }

}  // namespace quadrix::browser
