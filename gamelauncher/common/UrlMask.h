#pragma once
#include <string>

// The url with the middle of one label of its host replaced by '*', for addresses that
// go into reports: the label between the first two dots, the one after a single dot,
// or the whole host without dots. Scheme, port and path are kept.
std::string MaskUrlHost(const std::string& url);
