/*
 * Builds JSON and plain-text answers, both encoded as UTF-8, with no delay and no Location header.
 */
#include "http_message.h"

HttpResponse HttpResponse::json(int status, const nlohmann::json& value) {
    return {status, "application/json; charset=utf-8", QByteArray::fromStdString(value.dump()), {}};
}

HttpResponse HttpResponse::text(int status, const QString& text) {
    return {status, "text/plain; charset=utf-8", text.toUtf8(), {}};
}
