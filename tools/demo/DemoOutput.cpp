#include "DemoOutput.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_outputLock;

void Write(FILE* out, const std::string& line)
{
    std::lock_guard<std::mutex> hold(g_outputLock);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace

void DemoSay(const std::string& line)
{
    Write(stdout, line);
}

void DemoComplain(const std::string& line)
{
    Write(stderr, line);
}
