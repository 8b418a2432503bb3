#pragma once

#include <condition_variable>
#include <mutex>

// Lets threads that do not own an object call into it until its owner closes
// the gate: Close waits for the calls inside to leave and refuses later ones.
// The callers hold the gate, never the object, so the object is always
// destroyed by its owner and never by a worker that happened to hold the
// last reference.
class CCallbackGate {
public:
    // Enters the gate; false once it is closed. Calls may nest.
    bool Enter();
    // Leaves after a successful Enter.
    void Leave();
    // Refuses every later Enter and waits until no call is inside. Never call
    // it from inside the gate.
    void Close();

    // Holds the gate for one call when it is open.
    class Pass {
    public:
        explicit Pass(CCallbackGate& gate) : m_gate(gate), m_open(gate.Enter()) {}
        ~Pass()
        {
            if (m_open) {
                m_gate.Leave();
            }
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return m_open; }

    private:
        CCallbackGate& m_gate;
        bool m_open;
    };

private:
    std::mutex m_lock;
    std::condition_variable m_left;
    bool m_closed = false;
    int m_inside = 0;
};
