#pragma once

// Whether the machine has a network connection: some adapter other than the
// loopback holds an IPv4 address.
bool IsNetworkConnected();
