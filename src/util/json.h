#pragma once
// The two JSON types of the program: `json` for reading, `ordered_json` where the key
// order of what we write is part of a format (records, theme files, answers).
#include <nlohmann/json.hpp>

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
