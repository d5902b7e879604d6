/*
 * Swaps an already built reply for an exception reply carrying the plan's code when the request's
 * function code matches the plan's.
 */
#include "sim/FaultPlan.h"

#include "sim/RequestHandler.h"

namespace sim {

QByteArray FaultPlan::withInjectedException(const QByteArray& requestPdu, QByteArray reply) const
{
    if (requestPdu.isEmpty() || exceptionFunction < 0) return reply;
    const auto function = static_cast<std::uint8_t>(requestPdu[0]);
    if (function != exceptionFunction) return reply;
    return ExceptionReply(function, static_cast<ExceptionCode>(exceptionCode));
}

} // namespace sim
