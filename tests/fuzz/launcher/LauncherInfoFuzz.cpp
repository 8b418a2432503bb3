// The launcher-info answer as the news worker and the windows take it: any text reads
// without an exception escaping; every picture it names is cached under one name inside
// its cache folder that Windows keeps as it is, or refused; the announcement and toolbar
// data hold it; the link texts of the items read back as written; and the attribute the
// toolbar menu gives a QR picture names exactly that picture and nothing else.
#include "FuzzNames.h"
#include "FuzzTarget.h"

#include "CAnnInfoMgr.h"
#include "CToolbarMgr.h"
#include "PictureCache.h"
#include "StringUtil.h"
#include "models/ItemLinkJson.h"
#include "models/ServiceReplyParser.h"

#include <UiImageSpec.h>
#include <WinUtf8.h>

#include <string>

namespace {

const std::wstring kBanners = L"Z:\\opt\\launcher\\img\\banner\\";
const std::wstring kToolbars = L"Z:\\opt\\launcher\\img\\toolbars\\";

void CheckPicture(const std::wstring& folder, const std::string& url)
{
    fuzznames::CheckOneNameInside(folder, PicturePath(folder, url));
    const std::wstring name = PictureFileName(url);
    if (!name.empty()) FUZZ_CHECK(!fuzznames::WindowsChangesName(name));
}

void CheckLink(int index, int titleIndex, const std::string& url, const std::string& id)
{
    std::string text;
    BuildItemLinkJson(text, index, titleIndex, url, id);
    std::string readUrl, readId;
    int readIndex = -1, readTitle = -1;
    FUZZ_CHECK(ParseItemLinkJson(readUrl, readId, readIndex, readTitle, text));
    FUZZ_CHECK(readIndex == index && readTitle == titleIndex);
    // Text the JSON library cannot carry unchanged (not UTF-8) is not promised back.
    std::wstring wide;
    if (Win32FromUtf8Strict(url, wide) && Win32FromUtf8Strict(id, wide)) FUZZ_CHECK(readUrl == url && readId == id);
}

void CheckMenuPicture(const std::string& localPath)
{
    const std::wstring attribute = MenuPictureAttribute(localPath);
    if (attribute.empty()) return;
    DuiLib::TImageSpec image;
    FUZZ_CHECK(DuiLib::ParseImageSpec(attribute.c_str(), &image));
    FUZZ_CHECK(std::wstring(image.file.c_str()) == Utf8ToWString(localPath));
    FUZZ_CHECK(image.hasDest && image.dest.left == 10 && image.dest.top == 10 && image.dest.right == 118 &&
               image.dest.bottom == 118);
    FUZZ_CHECK(!image.hasSource && image.fade == 255 && !image.xtiled && !image.ytiled && !image.hole);
}

} // namespace

LAUNCHER_FUZZ_TARGET(LauncherInfo)
{
    const std::string text = FuzzText(data, size);
    std::vector<BannerInfo> banners;
    std::vector<NewsTabInfo> newsTabs;
    AnnLinkInfo moreNews;
    DownloadAppInfo downloadApp;
    std::vector<ToolbarItemInfo> toolbars;
    std::string backgroundUrl, backgroundMd5, message;
    WebPayInfo webPay;
    try {
        ParseNewsConfig(text, &banners, &newsTabs, &moreNews, &downloadApp, &toolbars, &backgroundUrl, &webPay,
                        &backgroundMd5, &message);
    } catch (...) {
        FUZZ_CHECK(!"ParseNewsConfig let an exception escape");
    }

    // The picture caches: banners, toolbar icons and menu pictures, the payment picture
    // and the background.
    for (const BannerInfo& banner : banners) CheckPicture(kBanners, banner.img_url);
    for (ToolbarItemInfo& item : toolbars) {
        CheckPicture(kToolbars, item.icon);
        CheckPicture(kToolbars, item.icon_hover);
        for (ToolbarMenuInfo& menu : item.menus) {
            CheckPicture(kToolbars, menu.url);
            menu.local_path = WStringToUtf8(PicturePath(kToolbars, menu.url));
            CheckMenuPicture(menu.local_path);
            // A name made from the address by hand, as another cache might: the attribute
            // still names only it.
            CheckMenuPicture(WStringToUtf8(kToolbars) + menu.url);
        }
    }
    CheckPicture(L"Z:\\opt\\launcher\\img\\pay\\", webPay.imgUrl);
    CheckPicture(L"C:\\Users\\me\\Documents\\QARTEX\\", backgroundUrl);
    CheckMenuPicture(text);

    // The announcement and toolbar data hold what the windows read after their messages.
    const size_t bannerCount = banners.size(), tabCount = newsTabs.size(), toolCount = toolbars.size();
    CAnnInfoMgr* ann = CAnnInfoMgr::GetInstance();
    ann->SetBanners(banners);
    ann->SetNewsTabs(newsTabs);
    ann->SetMoreNews(moreNews);
    CToolbarMgr* toolbar = CToolbarMgr::GetInstance();
    toolbar->SetToolbarItems(toolbars);
    FUZZ_CHECK(toolbar->m_items.size() == toolCount);

    // The link texts of the clickable items.
    for (size_t i = 0; i < bannerCount && i < 8; ++i)
        CheckLink(static_cast<int>(i), 0, banners[i].href, banners[i].banner_id);
    for (size_t t = 0; t < tabCount && t < 4; ++t)
        for (size_t i = 0; i < newsTabs[t].details.size() && i < 8; ++i)
            CheckLink(static_cast<int>(i), static_cast<int>(t), newsTabs[t].details[i].href,
                      newsTabs[t].details[i].new_id);
    for (size_t i = 0; i < toolCount && i < 8; ++i)
        for (size_t k = 0; k < toolbars[i].menus.size() && k < 8; ++k)
            CheckLink(static_cast<int>(k), 0, toolbars[i].menus[k].url, toolbars[i].menus[k].menu_id);
    CheckLink(0, 0, moreNews.href, moreNews.id);
}
