#include "PayPicture.h"

#include "Logger.h"
#include "StringUtil.h"

const char kPayWriter[] = "CGameLauncherWnd::InitGetPayImgThread";
const PictureCacheTexts kPayPictureTexts = {"开始下载充值引导图", "开始下载充值引导图成功", "开始下载充值引导图图失败",
                                            kPayWriter};

bool RunPayPicture(const std::wstring& moduleDir, WebPayInfo& webPay, PictureUpdate* update)
{
    const std::wstring folder = PictureFolder(moduleDir, L"img\\pay\\");
    // The folder is already created here, even for an entry that names no picture.
    if (webPay.imgUrl.empty()) return false;
    // A name that could leave the cache folder is refused as the news pictures' are.
    const std::wstring path = PicturePath(folder, webPay.imgUrl);
    // local_path is set even when empty, so a refused name clears an earlier path, and
    // UpdatePicture returns Refused.
    webPay.local_path = WStringToUtf8(path);
    ToLowerInPlace(webPay.md5);
    if (path.empty())
        LOG_ERROR_AS(kPayWriter, "the payment picture's address names no safe file name: " + webPay.imgUrl);
    const PictureUpdate result = UpdatePicture(webPay.imgUrl, path, webPay.md5, kPayPictureTexts);
    if (update != nullptr) *update = result;
    return true;
}
