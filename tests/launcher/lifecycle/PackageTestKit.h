#pragma once
// Game packages for the unpack tests of the lifecycle and of the main window: a source
// tree, its 7z package made by the reference archiver 7zz, the tree read back, and the
// install records deciphered with OpenSSL itself (not with the launcher's cipher).
// Header only, so that both test programs take it without a build change.
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LifecycleTestKit.h"

namespace packagetest {

// The reference archiver on PATH ("" when missing).
inline std::string SevenZipTool()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/7zz";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A game's tree below root: the executable, nested folders, an empty folder, an empty
// file, a non-ASCII name, text that compresses and noise that does not (sizeKb of it).
inline void MakeGameTree(const std::string& root, size_t noiseKb = 256, uint32_t seed = 7)
{
    WriteBytes(root + "/Korvath.exe", "#!/bin/sh\nexit 0\n");
    WriteBytes(root + "/bin/data/levels.pak", lifecycletest::PackageBytes(noiseKb * 1024, seed));
    WriteBytes(root + "/bin/readme.txt", std::string(20000, 'k'));
    WriteBytes(root + "/bin/空.txt", "");
    WriteBytes(root + "/Ürün/nötr.cfg", "lang=tr\r\n");
    std::filesystem::create_directories(root + "/saves");
}

// Every file ("f:" + bytes) and folder ("d:") below root, by relative path.
inline std::map<std::string, std::string> ReadTree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        tree[relative] = entry.is_directory() ? "d:" : "f:" + ReadBytes(entry.path().string());
    }
    return tree;
}

// The paths of a tree, one a line, for a failure's message.
inline std::string TreeNames(const std::map<std::string, std::string>& tree)
{
    std::string names;
    for (const auto& entry : tree) names += entry.first + "\n";
    return names;
}

// Packs the contents of source (not the folder itself) into a new 7z file at archive.
inline void PackTree(const std::string& source, const std::string& archive)
{
    const std::string tool = SevenZipTool();
    ASSERT_FALSE(tool.empty()) << "7zz is not installed";
    std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
    std::filesystem::remove(archive);
    const CChildResult run = RunChild({tool, "a", "-t7z", "-bd", archive, source + "/*"});
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
}

// One line of the install records deciphered: AES-128-ECB under key, with the records'
// own pad removed, parsed as JSON (null when any of it fails).
inline Json::Value DecipherRecordLine(const std::string& hex, const std::string& key)
{
    std::string cipher;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        cipher += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (cipher.empty() || cipher.size() % 16 != 0 || key.size() != 16) return Json::Value();
    std::string plain(cipher.size(), '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0, last = 0;
    EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(&plain[0]), &length,
                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(&plain[0]) + length, &last);
    EVP_CIPHER_CTX_free(context);
    // The pad is c copies of "0123456789ABCDEF"[c - 1].
    const char padChar = plain.back();
    const std::string digits = "0123456789ABCDEF";
    const size_t pad = digits.find(padChar) + 1;
    if (pad == 0 || pad > plain.size()) return Json::Value();
    plain.resize(plain.size() - pad);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(plain);
    if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
    return value;
}

// The lines of a records file, split at "\r\n" (an empty last piece dropped).
inline std::vector<std::string> RecordLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace packagetest
