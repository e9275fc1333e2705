#pragma once

#include "http_message.h"
#include "world.h"

// The public-IP echo: GET /ip?format=json answers {"ip": "<address>"}; without
// the query it answers the bare address as text. The world's configuration
// chooses the answer:
//   "publicIp": "203.0.113.42"   the address (default 203.0.113.10); null leaves
//                                `ip` out, any other JSON value is sent as is;
//   "publicIpStatus": 500        answers that status with a short text instead;
//   "publicIpBody": "[1]"        sends that text as the JSON answer's body, as
//                                a faulty service would.
HttpResponse publicIp(const HttpRequest& request, const World& world);
