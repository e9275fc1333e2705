/*
 * Reduces the echo's body to an address, one fixed error or neither, turning parse exceptions into
 * that error.
 */
#include "public_ip_answer.h"

#include "services/util/json_text.h"

namespace public_ip_answer {

Answer fromBody(const QByteArray& body) {
    try {
        const nlohmann::ordered_json answer = parseStrictJson(body);
        if (!answer.is_object()) {
            return Answer{std::nullopt, queryFailure};
        }
        const auto ip = answer.find("ip");
        // {} and {"ip": null} count as valid answers without an address, while {"ip": 5} is an
        // error.
        if (ip == answer.end() || ip->is_null()) {
            return Answer{};
        }
        if (!ip->is_string()) {
            return Answer{std::nullopt, queryFailure};
        }
        return Answer{QString::fromStdString(ip->get<std::string>()), std::nullopt};
    } catch (const std::exception&) {
        return Answer{std::nullopt, queryFailure};
    }
}

} // namespace public_ip_answer
