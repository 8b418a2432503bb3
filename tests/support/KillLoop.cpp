/*
 * Forks a child that performs numbered writes in a loop and sends one byte through a pipe after
 * each write. The parent kills the child after a seeded random delay and counts the bytes to learn
 * how many writes finished. MeasureWriteUs times a single write for choosing that delay.
 */
#include "KillLoop.h"

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

CKillRound KillDuringWrites(const std::function<void(int)>& write, int maxDelayUs, unsigned seed)
{
    CKillRound round;
    std::mt19937 generator(seed);
    // The delay falls in [0, maxDelayUs); a non-positive maximum gives 0.
    round.delayUs = maxDelayUs > 0 ? static_cast<int>(generator() % static_cast<unsigned>(maxDelayUs)) : 0;

    int fds[2];
    if (pipe(fds) != 0) return round;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        for (int i = 0;; ++i) {
            write(i);
            char done = 1;
            // One byte per finished write; the child exits if the report cannot be sent.
            if (::write(fds[1], &done, 1) != 1) _exit(1);
        }
    }
    // The parent closes its write end, so the read loop below stops at EOF once the child is dead.
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return round;
    }
    usleep(static_cast<useconds_t>(round.delayUs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) round.finishedWrites += static_cast<int>(n);
    close(fds[0]);
    return round;
}

int MeasureWriteUs(const std::function<void(int)>& write)
{
    auto start = std::chrono::steady_clock::now();
    write(1);
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}
