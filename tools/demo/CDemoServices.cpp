/*
 * Serves the demo's version answer and package files over plain HTTP on 127.0.0.1. Start keeps the
 * package, registers the answer and the folder mount, binds a free port, and then listens on a
 * thread of its own, which the destructor stops and joins.
 */
#include "CDemoServices.h"

#include <httplib.h>
#include <json/json.h>

CDemoServices::CDemoServices() : m_server(new httplib::Server) {}

CDemoServices::~CDemoServices()
{
    // stop makes listen_after_bind return, so the join below can complete.
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

bool CDemoServices::Start(const DemoPackage& package, const std::string& packagesFolder)
{
    m_package = package;
    m_server->Post("/sdk/pc/config/pkgVerCheck", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(VersionAnswer(), "application/json");
    });
    if (!m_server->set_mount_point("/packages", packagesFolder)) return false;
    // bind_to_any_port gives the chosen port, or a value <= 0 when none could be bound.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return false;
    // Binding before the thread starts lets BaseUrl give the right port as soon as Start returns.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

std::string CDemoServices::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string CDemoServices::VersionAnswer() const
{
    Json::Value root;
    root["code"] = 0;
    root["message"] = "ok";
    Json::Value& data = root["data"];
    data["game_id"] = LAUNCHER_GAME_ID_TEXT;
    data["game_name"] = "Qartex";
    data["game_version"] = m_package.version;
    Json::Value& game = data["game_package"];
    game["game_exe"] = "QARTEX.exe";
    game["package_md5"] = m_package.md5;
    game["package_size"] = Json::Int64(m_package.size);
    game["package_uncompress_size"] = Json::Int64(m_package.unpackedSize);
    game["package_url"] = BaseUrl() + "/packages/" + m_package.fileName;
    // The backup address is the same as the main one.
    game["package_url_backup"] = BaseUrl() + "/packages/" + m_package.fileName;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}
