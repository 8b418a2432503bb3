#pragma once

#include <string>

// Name lookups that hang, for the transfers' tests. The test program defines its own
// getaddrinfo, which libcurl's resolver threads call in the C library's place (the
// program's definition comes first in the dynamic link order, ahead of the sanitizer's
// interceptor too): a lookup of any name under kStalledLookupDomain waits until
// ReleaseStalledLookups, then fails as an unknown name; every other name goes on to the
// next definition (the sanitizer's interceptor, or the C library's).
namespace stalledlookup {

constexpr const char* kStalledLookupDomain = "stall-lookup.test";

// Later lookups under the domain hang again (until the next release). Any thread.
void HoldStalledLookups();
// Ends every hanging lookup and every later one, and waits (at most timeoutMs) until
// none is left in the hold. Returns whether none is left. Any thread.
bool ReleaseStalledLookups(int timeoutMs);
// Whether a lookup of host has reached the hold since the last HoldStalledLookups:
// the proof that the program's getaddrinfo is the one libcurl calls.
bool LookupReachedHold(const std::string& host);
// Lookups that hang at this moment.
int HangingLookups();

} // namespace stalledlookup
