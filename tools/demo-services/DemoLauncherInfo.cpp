#include "DemoLauncherInfo.h"

#include <httplib.h>
#include <json/json.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "DemoAnswers.h"
#include "DemoVersionCheck.h"
#include "DigestUtil.h"

namespace {

const char kPictures[] = "/launcher-info/img/";
const char kPages[] = "/launcher-info/page/";

struct CDemoPicture {
    const char* name;
    int width, height;
    uint32_t colour; // 0xRRGGBB of the picture; a lighter band crosses it
};

const CDemoPicture kDemoPictures[] = {
    {"banner1.png", 336, 189, 0x2f5d8a},    {"banner2.png", 336, 189, 0x8a3f2f},
    {"banner3.png", 336, 189, 0x3f7a3a},    {"background.png", 1280, 720, 0x1d2433},
    {"toolbar_home.png", 40, 40, 0x50607a}, {"toolbar_home_hover.png", 40, 40, 0x7a90b8},
    {"toolbar_qr.png", 40, 40, 0x5a5a5a},   {"toolbar_qr_hover.png", 40, 40, 0x8c8c8c},
    {"qr_code.png", 120, 120, 0x202020},    {"webpay.png", 200, 80, 0x8a6a2f},
};

void PutBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, static_cast<uint32_t>(
                          crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An 8-bit RGB PNG of picture: its colour with a lighter diagonal band.
std::string DrawPng(const CDemoPicture& picture)
{
    std::string rows;
    for (int y = 0; y < picture.height; ++y) {
        rows += '\0'; // no filter
        for (int x = 0; x < picture.width; ++x) {
            const int band = (x + y) % (picture.width / 2 + 1) < picture.width / 8 ? 48 : 0;
            for (int shift = 16; shift >= 0; shift -= 8) {
                const int channel = static_cast<int>((picture.colour >> shift) & 0xff) + band;
                rows += static_cast<char>(channel > 255 ? 255 : channel);
            }
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<Bytef> packed(packedSize);
    if (compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), Z_BEST_SPEED) != Z_OK)
        return std::string();
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(picture.width));
    PutBigEndian(header, static_cast<uint32_t>(picture.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    PutChunk(png, "IEND", std::string());
    return png;
}

// The pictures, drawn once.
const std::map<std::string, std::string>& Pictures()
{
    static const auto* pictures = [] {
        auto* drawn = new std::map<std::string, std::string>;
        for (const CDemoPicture& picture : kDemoPictures) (*drawn)[picture.name] = DrawPng(picture);
        return drawn;
    }();
    return *pictures;
}

std::string PictureMd5(const std::string& name)
{
    std::string md5;
    Md5Hex(DemoLauncherPicture(name), md5);
    return md5;
}

Json::Value Banner(const std::string& baseUrl, int index)
{
    const std::string name = "banner" + std::to_string(index) + ".png";
    Json::Value banner(Json::objectValue);
    banner["banner_id"] = "demo-banner-" + std::to_string(index);
    banner["img_url"] = baseUrl + kPictures + name;
    banner["href"] = baseUrl + kPages + "banner" + std::to_string(index);
    banner["md5"] = PictureMd5(name);
    return banner;
}

Json::Value NewsTab(const std::string& baseUrl, const char* title, const char* id,
                    const std::vector<std::pair<const char*, const char*>>& lines)
{
    Json::Value tab(Json::objectValue);
    tab["title"] = title;
    tab["title_id"] = id;
    tab["details"] = Json::Value(Json::arrayValue);
    int n = 0;
    for (const auto& line : lines) {
        Json::Value item(Json::objectValue);
        item["new_id"] = std::string(id) + "-" + std::to_string(++n);
        item["text"] = line.first;
        item["date"] = line.second;
        item["href"] = baseUrl + kPages + id + "-" + std::to_string(n);
        tab["details"].append(item);
    }
    return tab;
}

Json::Value ToolbarItem(const std::string& baseUrl, const char* id, const char* icon, const char* tips)
{
    Json::Value item(Json::objectValue);
    item["toolbar_id"] = id;
    item["icon"] = baseUrl + kPictures + icon + ".png";
    item["icon_md5"] = PictureMd5(std::string(icon) + ".png");
    item["icon_hover"] = baseUrl + kPictures + icon + "_hover.png";
    item["icon_hover_md5"] = PictureMd5(std::string(icon) + "_hover.png");
    item["tips"] = tips;
    item["href"] = baseUrl + kPages + id;
    item["menus"] = Json::Value(Json::arrayValue);
    return item;
}

Json::Value Menu(const char* type, const char* id, const char* text, const std::string& url, const std::string& md5)
{
    Json::Value menu(Json::objectValue);
    menu["type"] = type;
    menu["menu_id"] = id;
    menu["text"] = text;
    menu["url"] = url;
    if (!md5.empty()) menu["md5"] = md5;
    return menu;
}

std::string CompactInfo(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

} // namespace

bool CheckLauncherInfoSign(const std::map<std::string, std::string>& form, const std::string& secret, std::string& why)
{
    for (const char* key : {"downloader_key", "game_id", "lang", "timestamp", "sign"}) {
        if (form.find(key) == form.end()) {
            why = std::string("the form has no ") + key;
            return false;
        }
    }
    // Both forms sign their four values joined in order: the version check's form with
    // these four in its places is signed alike.
    const std::map<std::string, std::string> same = {{"downloader_key", form.at("downloader_key")},
                                                     {"downloader_version", form.at("game_id")},
                                                     {"game_id", form.at("lang")},
                                                     {"timestamp", form.at("timestamp")},
                                                     {"sign", form.at("sign")}};
    return CheckVersionCheckSign(same, secret, why);
}

std::string DemoLauncherPicture(const std::string& name)
{
    const auto& pictures = Pictures();
    const auto found = pictures.find(name);
    return found == pictures.end() ? std::string() : found->second;
}

std::string BuildLauncherInfoAnswer(const std::string& baseUrl)
{
    Json::Value data(Json::objectValue);
    data["banners"] = Json::Value(Json::arrayValue);
    for (int i = 1; i <= 3; ++i) data["banners"].append(Banner(baseUrl, i));
    data["news"] = Json::Value(Json::arrayValue);
    data["news"].append(NewsTab(baseUrl, "Announcements", "notice",
                                {{"Server maintenance on Thursday", "12/17"},
                                 {"Patch 2.0 notes", "12/16"},
                                 {"Winter festival begins", "12/15"}}));
    data["news"].append(
        NewsTab(baseUrl, "Events", "events", {{"Double rewards weekend", "12/19"}, {"Guild tournament", "12/20"}}));
    data["more_news"]["href"] = baseUrl + kPages + "news";
    data["more_news"]["id"] = "demo-more-news";
    data["download_app"]["enable"] = true;
    data["download_app"]["href"] = baseUrl + kPages + "mobile";
    data["download_app"]["id"] = "demo-mobile-guide";
    data["tool_bars"] = Json::Value(Json::arrayValue);
    Json::Value home = ToolbarItem(baseUrl, "demo-home", "toolbar_home", "Official site");
    home["menus"].append(Menu("MENU_TEXT", "demo-forum", "Forum", baseUrl + kPages + "forum", ""));
    home["menus"].append(Menu("MENU_TEXT", "demo-support", "Support", baseUrl + kPages + "support", ""));
    data["tool_bars"].append(home);
    Json::Value qr = ToolbarItem(baseUrl, "demo-qr", "toolbar_qr", "Follow us");
    qr["menus"].append(Menu("MENU_IMG", "demo-qr-code", "Scan to follow", baseUrl + kPictures + "qr_code.png",
                            PictureMd5("qr_code.png")));
    data["tool_bars"].append(qr);
    data["webPay"]["href"] = baseUrl + kPages + "top-up";
    data["webPay"]["imgUrl"] = baseUrl + kPictures + "webpay.png";
    data["webPay"]["md5"] = PictureMd5("webpay.png");
    data["webPay"]["id"] = "demo-webpay";
    data["launcher_background"]["url"] = baseUrl + kPictures + "background.png";
    data["launcher_background"]["md5"] = PictureMd5("background.png");

    Json::Value answer(Json::objectValue);
    answer["code"] = 0;
    answer["message"] = "ok";
    answer["data"] = data;
    return CompactInfo(answer);
}

void AddDemoLauncherInfoRoutes(httplib::Server& server, const std::string& baseUrl,
                               std::function<bool(std::string& secret)> signSecret,
                               std::function<void(const std::string& line)> tell)
{
    server.Post("/sdk/pc/launcher/info",
                [baseUrl, signSecret, tell](const httplib::Request& req, httplib::Response& res) {
                    std::string secret, why;
                    const bool checkSign = signSecret && signSecret(secret);
                    if (checkSign && !CheckLauncherInfoSign(ReadPlainForm(req.body), secret, why)) {
                        if (tell) tell("refused a launcher-information request: " + why);
                        res.set_content(BuildStatusAnswer(401, why), "application/json");
                        return;
                    }
                    if (tell) tell("launcher information answered");
                    res.set_content(BuildLauncherInfoAnswer(baseUrl), "application/json");
                });
    server.Get(R"(/launcher-info/img/([A-Za-z0-9_]+\.png))", [](const httplib::Request& req, httplib::Response& res) {
        const std::string picture = DemoLauncherPicture(req.matches[1]);
        if (picture.empty()) {
            res.status = 404;
            return;
        }
        res.set_content(picture, "image/png");
    });
    server.Get(R"(/launcher-info/page/([A-Za-z0-9_-]+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<!doctype html><title>Demo page</title><p>The demo's page " + std::string(req.matches[1]) +
                            ".</p>",
                        "text/html");
    });
}
