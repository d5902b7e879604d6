#pragma once

// The request and reply buffers are shared, so only one operation may talk to
// the instrument at a time. Every operation (and the modem dial) holds the gate
// for its whole run; while one holds it, another does not start.
class ExchangeGate {
public:
    bool busy() const { return busy_; }

    class Hold {
    public:
        explicit Hold(ExchangeGate& gate)
            : gate_(gate.busy_ ? nullptr : &gate)
        {
            if (gate_) gate_->busy_ = true;
        }
        ~Hold()
        {
            if (gate_) gate_->busy_ = false;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // False when another operation already held the gate: do not start.
        explicit operator bool() const { return gate_ != nullptr; }

    private:
        ExchangeGate* gate_;
    };

private:
    bool busy_ = false;
};
