#include "cli/StopRequest.h"

void StopRequest::request()
{
    if (requested_) return;
    requested_ = true;
    for (const auto& listener : listeners_)
        listener();
}
