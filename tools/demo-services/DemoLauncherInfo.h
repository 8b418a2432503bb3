#pragma once

#include <functional>
#include <map>
#include <string>

namespace httplib {
class Server;
}

// The demo's launcher information: the answer at "/sdk/pc/launcher/info" with three
// banners, two news tabs, the more-news link, the mobile-game guide, a toolbar of two
// entries and a background, and their pictures below "/launcher-info/img/", with the
// pages the links open below "/launcher-info/page/". The pictures are the build's renders
// of the vector sources in art/, and the QR code of the mobile guide's address.

// The pictures by name ("banner1.png", "background.png", "qr_code.png", ...): PNG bytes.
using DemoPictures = std::map<std::string, std::string>;

// Checks the sign of a launcher-information form: lower-case hex MD5 of the
// percent-encoding of downloader_key, game_id, lang and timestamp joined, followed by
// secret. True when it matches; else false with why (a missing field or the mismatch).
bool CheckLauncherInfoSign(const std::map<std::string, std::string>& form, const std::string& secret, std::string& why);

// The answer, whose pages lie below baseUrl ("https://127.0.0.1:PORT") and whose pictures
// (with their MD5s) are pictures, served below it.
std::string BuildLauncherInfoAnswer(const std::string& baseUrl, const DemoPictures& pictures);

// The address of the mobile guide's page below baseUrl, which the answer's download_app
// names and the QR code holds.
std::string DemoMobileGuideAddress(const std::string& baseUrl);

// The pictures the services below baseUrl serve: the rendered art, and "qr_code.png", the
// QR code of DemoMobileGuideAddress(baseUrl).
DemoPictures DemoLauncherPictures(const std::string& baseUrl);

// Adds the routes to server, whose base address is baseUrl. signSecret gives the secret
// and whether forms are checked at all (see CDemoServices::SetSignSecret); tell gets one
// line per form answered or refused.
void AddDemoLauncherInfoRoutes(httplib::Server& server, const std::string& baseUrl,
                               std::function<bool(std::string& secret)> signSecret,
                               std::function<void(const std::string& line)> tell);
