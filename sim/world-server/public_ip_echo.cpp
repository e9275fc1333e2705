/*
 * Builds the echo's answer from configuration read on each call: a status other than 200 wins over
 * a raw body, which wins over the address.
 */
#include "public_ip_echo.h"

HttpResponse publicIp(const HttpRequest& request, const World& world) {
    const nlohmann::json config = world.config();
    const int status = config.value("publicIpStatus", 200);
    if (status != 200) {
        return HttpResponse::text(status, QStringLiteral("Service indisponible"));
    }
    if (const auto body = config.find("publicIpBody"); body != config.end() && body->is_string()) {
        // json() supplies the headers; the configured text then replaces the body unparsed, so it
        // may be invalid JSON.
        HttpResponse answer = HttpResponse::json(200, nlohmann::json::object());
        answer.body = QByteArray::fromStdString(body->get<std::string>());
        return answer;
    }
    // A JSON default keeps the value's own type: a null or a number comes through, and the text
    // form dumps it, 42 as "42".
    const nlohmann::json address = config.value("publicIp", nlohmann::json("203.0.113.10"));
    if (request.query.queryItemValue(QStringLiteral("format")) != QStringLiteral("json")) {
        return HttpResponse::text(200, QString::fromStdString(address.is_string()
                                                                  ? address.get<std::string>()
                                                                  : address.dump()));
    }
    nlohmann::json answer = nlohmann::json::object();
    if (!address.is_null()) {
        answer["ip"] = address;
    }
    return HttpResponse::json(200, answer);
}
