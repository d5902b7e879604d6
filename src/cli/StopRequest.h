#pragma once

#include <functional>
#include <vector>

// The operator asked the run to stop (Ctrl-C). Nothing is cut short here:
// the exchange under way finishes, and each step checks the request before
// the next one.
class StopRequest {
public:
    bool requested() const { return requested_; }
    // Marks the request and tells the listeners, once.
    void request();
    // A reading that keeps its own abort flag ties it in here.
    void onRequest(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

private:
    bool requested_ = false;
    std::vector<std::function<void()>> listeners_;
};
