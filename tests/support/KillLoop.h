#pragma once
#include <functional>

// What one kill of a writing child left.
struct CKillRound {
    int finishedWrites = 0; // writes the child reported done before the kill
    int delayUs = 0;        // how long after the start the kill came
};

// Forks a child that calls write(0), write(1), ... until it is killed, and kills it
// with SIGKILL after a delay drawn from [0, maxDelayUs) by a generator seeded with
// seed (so a failing round can be run again). The child reports each finished write
// through a pipe; it never returns into the test.
CKillRound KillDuringWrites(const std::function<void(int)>& write, int maxDelayUs, unsigned seed);

// How long one call of write(1) takes here, in microseconds: kill delays of a few times
// this land both inside and between writes on a fast machine and on a loaded one.
int MeasureWriteUs(const std::function<void(int)>& write);

// The longest kill delay for writes of that length: a few writes, plus the time a
// loaded machine may take to start the child.
inline int KillDelayUs(int writeUs)
{
    return 4 * writeUs + 50000;
}
