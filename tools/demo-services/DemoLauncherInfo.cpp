/*
 * Serves the demo's launcher information. DemoLauncherPictures gathers the built-in PNG art plus a
 * QR code drawn with libqrencode and cairo, and BuildLauncherInfoAnswer writes the JSON that
 * points at those pictures by address and MD5. AddDemoLauncherInfoRoutes registers the POST answer
 * and GET routes for the pictures and placeholder pages. The pictures are made once, when the
 * routes are added, and are shared by the handlers, so the MD5s in each answer describe the bytes
 * the picture route sends. The form's sign is checked by reusing the version check's sign rule.
 */
#include "DemoLauncherInfo.h"

#include <cairo.h>
#include <httplib.h>
#include <json/json.h>
#include <qrencode.h>

#include <memory>
#include <vector>

#include "DemoAnswers.h"
#include "DemoArt.h"
#include "DemoVersionCheck.h"
#include "DigestUtil.h"

namespace {

// Path prefixes joined to baseUrl; the GET routes' patterns repeat them, so a change here must be
// matched there.
const char kPictures[] = "/launcher-info/img/";
const char kPages[] = "/launcher-info/page/";

// The mobile guide's page, which its QR code names.
const char kMobileGuidePage[] = "mobile";

// Cairo's PNG stream callback: closure is the std::string passed to
// cairo_surface_write_to_png_stream, and each chunk is appended to it.
cairo_status_t WriteToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A PNG of the QR code of text: black modules of 4 px on white, with the quiet zone of
// four modules around them that readers need; "" when text does not fit a QR code.
std::string DrawQrPng(const std::string& text)
{
    // Version 0 lets libqrencode pick the smallest size that holds text at error-correction level
    // M; a null result means the text could not be encoded.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (code == nullptr) return std::string();
    const int module = 4, quiet = 4;
    // The modules plus the quiet zone on each side, scaled by the module size: a code 25 modules
    // wide gives (25 + 8) * 4 = 132 px.
    const int side = (code->width + 2 * quiet) * module;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Bit 0 of each module byte marks a dark module; the rectangles are collected into one path
    // and filled once below.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                cairo_rectangle(cr, (quiet + x) * module, (quiet + y) * module, module, module);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    // A failed write leaves a partial PNG, so it is cleared and the picture becomes "", which the
    // picture route answers with 404.
    if (cairo_surface_write_to_png_stream(surface, WriteToString, &png) != CAIRO_STATUS_SUCCESS) png.clear();
    cairo_surface_destroy(surface);
    QRcode_free(code);
    return png;
}

// A name not in pictures is hashed as an empty string, so the answer still carries an md5 field
// for it.
std::string PictureMd5(const DemoPictures& pictures, const std::string& name)
{
    const auto found = pictures.find(name);
    std::string md5;
    Md5Hex(found == pictures.end() ? std::string() : found->second, md5);
    return md5;
}

Json::Value Banner(const std::string& baseUrl, const DemoPictures& pictures, int index)
{
    // For index 2 this gives the picture "banner2.png", the id "demo-banner-2" and the page
    // "banner2".
    const std::string name = "banner" + std::to_string(index) + ".png";
    Json::Value banner(Json::objectValue);
    banner["banner_id"] = "demo-banner-" + std::to_string(index);
    banner["img_url"] = baseUrl + kPictures + name;
    banner["href"] = baseUrl + kPages + "banner" + std::to_string(index);
    banner["md5"] = PictureMd5(pictures, name);
    return banner;
}

Json::Value NewsTab(const std::string& baseUrl, const char* title, const char* id,
                    const std::vector<std::pair<const char*, const char*>>& lines)
{
    Json::Value tab(Json::objectValue);
    tab["title"] = title;
    tab["title_id"] = id;
    tab["details"] = Json::Value(Json::arrayValue);
    // n counts from 1 and is raised once per line, so new_id and href share the number: the second
    // line of tab "notice" gives "notice-2" and the page "notice-2". The page route's pattern
    // accepts that name because it allows hyphens.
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

Json::Value ToolbarItem(const std::string& baseUrl, const DemoPictures& pictures, const char* id, const char* icon,
                        const char* tips)
{
    Json::Value item(Json::objectValue);
    item["toolbar_id"] = id;
    // Each tool gets a normal and a hover picture, named icon + ".png" and icon + "_hover.png",
    // each with its own MD5.
    item["icon"] = baseUrl + kPictures + icon + ".png";
    item["icon_md5"] = PictureMd5(pictures, std::string(icon) + ".png");
    item["icon_hover"] = baseUrl + kPictures + icon + "_hover.png";
    item["icon_hover_md5"] = PictureMd5(pictures, std::string(icon) + "_hover.png");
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
    // Only picture menus get an md5; text menus pass "" and the field is left out.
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
    // All five fields must be present before any of them is read, since form.at would throw on a
    // missing key.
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

std::string DemoMobileGuideAddress(const std::string& baseUrl)
{
    return baseUrl + kPages + kMobileGuidePage;
}

DemoPictures DemoLauncherPictures(const std::string& baseUrl)
{
    DemoPictures pictures;
    for (size_t i = 0; i < kDemoArtCount; ++i)
        pictures[kDemoArt[i].name] = std::string(kDemoArt[i].begin, kDemoArt[i].end);
    // The QR picture depends on baseUrl because it encodes the mobile guide's address, port
    // included; if encoding fails it is stored as "".
    pictures["qr_code.png"] = DrawQrPng(DemoMobileGuideAddress(baseUrl));
    return pictures;
}

std::string BuildLauncherInfoAnswer(const std::string& baseUrl, const DemoPictures& pictures)
{
    Json::Value data(Json::objectValue);
    data["banners"] = Json::Value(Json::arrayValue);
    // Banners 1 to 3, each naming its picture banner1.png to banner3.png.
    for (int i = 1; i <= 3; ++i) data["banners"].append(Banner(baseUrl, pictures, i));
    data["news"] = Json::Value(Json::arrayValue);
    data["news"].append(NewsTab(baseUrl, "News", "notice",
                                {{"Server maintenance on Thursday", "12/17"},
                                 {"Patch 2.0 notes", "12/16"},
                                 {"Winter festival begins", "12/15"}}));
    data["news"].append(
        NewsTab(baseUrl, "Events", "events", {{"Double rewards weekend", "12/19"}, {"Guild tournament", "12/20"}}));
    data["more_news"]["href"] = baseUrl + kPages + "news";
    data["more_news"]["id"] = "demo-more-news";
    data["download_app"]["enable"] = true;
    data["download_app"]["href"] = DemoMobileGuideAddress(baseUrl);
    data["download_app"]["id"] = "demo-mobile-guide";
    data["tool_bars"] = Json::Value(Json::arrayValue);
    Json::Value home = ToolbarItem(baseUrl, pictures, "demo-home", "toolbar_home", "Official site");
    home["menus"].append(Menu("MENU_TEXT", "demo-forum", "Forum", baseUrl + kPages + "forum", ""));
    home["menus"].append(Menu("MENU_TEXT", "demo-support", "Support", baseUrl + kPages + "support", ""));
    data["tool_bars"].append(home);
    Json::Value qr = ToolbarItem(baseUrl, pictures, "demo-qr", "toolbar_qr", "Follow us");
    qr["menus"].append(Menu("MENU_IMG", "demo-qr-code", "Scan to follow", baseUrl + kPictures + "qr_code.png",
                            PictureMd5(pictures, "qr_code.png")));
    data["tool_bars"].append(qr);
    data["webPay"]["href"] = baseUrl + kPages + "top-up";
    data["webPay"]["imgUrl"] = baseUrl + kPictures + "webpay.png";
    data["webPay"]["md5"] = PictureMd5(pictures, "webpay.png");
    data["webPay"]["id"] = "demo-webpay";
    data["launcher_background"]["url"] = baseUrl + kPictures + "background.png";
    data["launcher_background"]["md5"] = PictureMd5(pictures, "background.png");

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
    // Built once here, with baseUrl's port in the QR code, and held by a shared pointer so every
    // handler copy shares one const map that the server's threads only read.
    const auto pictures = std::make_shared<const DemoPictures>(DemoLauncherPictures(baseUrl));
    server.Post("/sdk/pc/launcher/info",
                [baseUrl, pictures, signSecret, tell](const httplib::Request& req, httplib::Response& res) {
                    std::string secret, why;
                    // A null signSecret, or one returning false, means no check; otherwise secret
                    // is filled in and the form must carry a matching sign.
                    const bool checkSign = signSecret && signSecret(secret);
                    if (checkSign && !CheckLauncherInfoSign(ReadPlainForm(req.body), secret, why)) {
                        if (tell) tell("refused a launcher-information request: " + why);
                        // A refusal is still a JSON answer, carrying 401 and the reason as its
                        // code and message.
                        res.set_content(BuildStatusAnswer(401, why), "application/json");
                        return;
                    }
                    if (tell) tell("launcher information answered");
                    res.set_content(BuildLauncherInfoAnswer(baseUrl, *pictures), "application/json");
                });
    // Only names made of letters, digits and underscores and ending in .png match; matches[1] is
    // the file name, used as the map key.
    server.Get(R"(/launcher-info/img/([A-Za-z0-9_]+\.png))",
               [pictures](const httplib::Request& req, httplib::Response& res) {
                   const auto found = pictures->find(req.matches[1]);
                   // An empty entry, such as a QR code that failed to encode, is answered like a
                   // missing one.
                   if (found == pictures->end() || found->second.empty()) {
                       res.status = 404;
                       return;
                   }
                   res.set_content(found->second, "image/png");
               });
    // Every page name yields the same placeholder HTML with the name inserted, so each link in the
    // answer opens a page.
    server.Get(R"(/launcher-info/page/([A-Za-z0-9_-]+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<!doctype html><title>Demo page</title><p>The demo's page " + std::string(req.matches[1]) +
                            ".</p>",
                        "text/html");
    });
}
