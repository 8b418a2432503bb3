/*
 * Masks part of a URL's host for reports. It splits off any scheme, cuts the host at the first '/'
 * or ':', and then picks one dot-separated label. About half of that label, centred, is
 * overwritten with '*'. The prefix and everything after the host are put back unchanged.
 */
#include "UrlMask.h"

#include <algorithm>

std::string MaskUrlHost(const std::string& url)
{
    std::string prefix;
    std::string rest = url;
    size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        prefix = url.substr(0, scheme + 3);
        rest = url.substr(scheme + 3);
    }

    size_t cut = rest.find_first_of("/:");
    std::string host = rest.substr(0, cut);
    std::string tail = cut == std::string::npos ? std::string() : rest.substr(cut);
    if (host.empty()) return prefix + tail;

    size_t labelStart = 0;
    size_t labelLength = host.size();
    size_t firstDot = host.find('.');
    if (firstDot != std::string::npos) {
        size_t secondDot = host.find('.', firstDot + 1);
        labelStart = firstDot + 1;
        labelLength = (secondDot == std::string::npos ? host.size() : secondDot) - labelStart;
    }

    size_t stars = std::max<size_t>(1, labelLength / 2);
    size_t start = 0;
    if (labelLength != 0) start = labelStart + (labelLength - stars) / 2;
    // An empty label gives its star to the host's first character.
    host.replace(start, std::min(stars, host.size() - start), std::min(stars, host.size() - start), '*');
    return prefix + host + tail;
}
