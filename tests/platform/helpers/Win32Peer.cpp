// Usage: win32_peer read-mapping NAME BYTES   -> prints the block's first BYTES bytes in hex
//        win32_peer create-mutex NAME         -> prints "exists" or "created"
#include <Win32.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    std::wstring name = Win32FromUtf8(argv[2]);
    if (!std::strcmp(argv[1], "read-mapping") && argc == 4) {
        HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
        if (!h) return 3;
        auto* p = static_cast<const unsigned char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
        if (!p) return 4;
        int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i) std::printf("%02x", p[i]);
        std::printf("\n");
        UnmapViewOfFile(p);
        CloseHandle(h);
        return 0;
    }
    if (!std::strcmp(argv[1], "create-mutex")) {
        HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
        std::printf(GetLastError() == ERROR_ALREADY_EXISTS ? "exists\n" : "created\n");
        CloseHandle(h);
        return 0;
    }
    return 2;
}
