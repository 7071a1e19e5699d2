// One look-up at the hash-verdict service: GET {url}/api/v3/files/{sha1}, the key in the
// x-apikey header only.
#pragma once

#include <string>

#include "CloudSettings.h"
#include "FileReport.h"

namespace VorCloud {

// The lower-case form of a 40-digit hexadecimal SHA-1 text; false for anything else, so that
// no other text ever becomes part of the request path.
bool NormalizeSha1(const std::string& text, std::string* sha1);

// True with a verdict for 200 (a readable report) and 404 (unknown); false for any other
// answer, a transport or certificate error, a timeout or an oversized answer.
// True when the API key may be sent to the service: over HTTPS, or over HTTP to this machine.
bool KeyMayTravel(const ServiceUrl& url);

bool LookupSha1(const Settings& settings, const std::string& sha1, Verdict* verdict);

// Bounds of one look-up.
constexpr int kConnectSeconds = 3;
constexpr int kReadSeconds = 10;
constexpr int kWriteSeconds = 5;
constexpr int kAnswerSeconds = 30;
constexpr size_t kMaxAnswerBytes = 16u << 20;

}  // namespace VorCloud
