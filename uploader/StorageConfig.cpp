/*
 * Builds storage setting names and reads one type's bucket profile by deciphering each of its five
 * settings with the shared key.
 */
#include "StorageConfig.h"

#include "CUploaderSettings.h"
#include "Console.h"
#include "HexCipher.h"

std::string StorageSettingName(int type, const char* field)
{
    // For example, type 2 and field "bucket" give "oss2_bucket".
    return "oss" + std::to_string(type) + "_" + field;
}

BucketConfig GetBucketConfig(int type, const CUploaderSettings& settings, const std::string& cipherKey)
{
    BucketConfig config;
    // Any other type returns the empty configuration and writes nothing.
    if (type != 1 && type != 2) return config;
    ConsoleOut(type == 1 ? "使用阿里云" : "使用亚马逊", false);
    auto value = [&](const char* field) {
        return DecryptHexString(settings.Get(StorageSettingName(type, field)), cipherKey);
    };
    config.endpoint = value("endpoint");
    config.accessKeyId = value("access_key_id");
    config.secretAccessKey = value("secret_access_key");
    config.bucket = value("bucket");
    config.region = value("region");
    return config;
}
