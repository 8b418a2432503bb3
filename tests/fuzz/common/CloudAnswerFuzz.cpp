// The cloud configuration's answer and its runtime list: any text gives an answer
// or the documented failure, never an exception.
#include "FuzzTarget.h"
#include "cloud/CloudAnswer.h"

#include <json/json.h>

LAUNCHER_FUZZ_TARGET(CloudAnswer)
{
    const std::string text = FuzzText(data, size);
    Json::Value dataMap;
    ParseCloudAnswer(text, dataMap);
    CVcRedistValues values;
    ParseVcRedist(text, values);
}
