/*
 * Maps Winsock's socket close onto the POSIX close call.
 */
#include "WinSocket.h"

#include <unistd.h>

int closesocket(SOCKET s)
{
    return close(s) == 0 ? 0 : SOCKET_ERROR;
}
