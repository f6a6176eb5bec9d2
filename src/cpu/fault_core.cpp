/*
 * Publishes the run's fault handler and the stack overflow's ending through atomics, which
 * take_over stores and the other two methods load.
 */
#include "cpu/fault_core.hpp"

#include <algorithm>
#include <cstring>

namespace quadrix::platform {

void FaultCore::take_over(NumericFaultHandler handler, const StackOverflowEnd& overflow)
{
    // Not while a handler could read it: only the size makes it visible.
    m_overflow_report_size.store(0);
    // A longer report is cut to the buffer's 128 bytes.
    const std::size_t size = std::min(overflow.report.size(), sizeof m_overflow_report);
    // give_back passes an empty view with a null data pointer, which memcpy must not get even for
    // no bytes.
    if (size > 0) {
        std::memcpy(m_overflow_report, overflow.report.data(), size);
    }
    m_overflow_give_back.store(overflow.give_back);
    m_overflow_report_size.store(size);
    m_handler.store(handler);
}

std::string_view FaultCore::give_back_for_overflow() const
{
    if (const auto give_back = m_overflow_give_back.load(); give_back != nullptr) {
        give_back();
    }
    return {m_overflow_report, m_overflow_report_size.load()};
}

void FaultCore::report(std::uintptr_t fault) const
{
    if (const NumericFaultHandler run_handler = m_handler.load(); run_handler != nullptr) {
        run_handler(static_cast<NumericFault>(fault));
    }
}

}  // namespace quadrix::platform
