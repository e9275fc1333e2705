#pragma once

#include <QCoroTask>
#include <QUrl>
#include <chrono>

// Whether the server at the URL gives an HTTP answer, of any status, within
// the time limit (measured on the injectable clock). A refused or silent
// connection is no answer. The request carries no credentials, follows no
// redirect and does not check the server's certificate: only the answer's
// arrival counts, nothing of it is read.
QCoro::Task<bool> answersHttp(QUrl url, std::chrono::milliseconds timeLimit);
