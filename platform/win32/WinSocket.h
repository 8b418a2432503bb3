#pragma once
// Winsock's socket handle and the calls the launcher makes on sockets that libcurl
// opens for it. socket() and shutdown() keep their Berkeley names and arguments.
#include <sys/socket.h>

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)
#define SD_RECEIVE SHUT_RD
#define SD_SEND SHUT_WR
#define SD_BOTH SHUT_RDWR

// Closes a socket; 0 on success, SOCKET_ERROR otherwise.
int closesocket(SOCKET s);
