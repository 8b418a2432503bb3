#pragma once
#include <string>

#include "PictureCache.h"
#include "models/LauncherInfo.h"

// The payment entry's picture in the cache "img\pay\" of the program folder, kept while
// its MD5 matches and fetched otherwise (PictureCache). Runs on the payment-picture
// worker; it touches no window.

extern const PictureCacheTexts kPayPictureTexts; // "开始下载充值引导图", ...

// Brings the picture of webPay up to date in the cache below moduleDir (the folder is
// created): webPay.local_path gets the cached file's path (UTF-8; "" when the address
// names no safe file name, and then nothing is fetched) and webPay.md5 is lower-cased.
// False when webPay names no picture: then no message is due; true otherwise, whatever
// the transfers gave (the handler looks for the file). update, when given, tells how the
// check ended.
bool RunPayPicture(const std::wstring& moduleDir, WebPayInfo& webPay, PictureUpdate* update = nullptr);
