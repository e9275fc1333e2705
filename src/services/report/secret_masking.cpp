/*
 * Masks secrets in two ways: by their place, in settings whose key names a secret or in a
 * connection string's password, and by their value, anywhere in a text. The first way collects the
 * values it hides, and the caller feeds them to removeSecrets so that they vanish from other texts
 * too. The mask itself is skipped as a value, so that a text can go through again.
 */
#include "secret_masking.h"

#include <QRegularExpression>
#include <algorithm>

namespace secret_masking {
namespace {

// Under a secret name the structure stays and its leaves go: a number 1234 is collected as "1234"
// and becomes the string "***". Null holds nothing and stays null.
void maskEverything(nlohmann::ordered_json& value, QStringList& found) {
    if (value.is_object() || value.is_array()) {
        for (auto& inner : value) {
            maskEverything(inner, found);
        }
        return;
    }
    if (value.is_null()) {
        return;
    }
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                           : QString::fromStdString(value.dump());
    if (!text.isEmpty()) {
        found.append(text);
    }
    value = mask.toStdString();
}

// Goes down until a secret name hands the whole branch to maskEverything. Elsewhere only strings
// are examined, for connection strings; numbers and booleans are left alone.
void maskWalking(nlohmann::ordered_json& value, QStringList& found) {
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (isSecretName(QString::fromStdString(member.key()))) {
                maskEverything(member.value(), found);
            } else {
                maskWalking(member.value(), found);
            }
        }
    } else if (value.is_array()) {
        for (auto& inner : value) {
            maskWalking(inner, found);
        }
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        const QString masked = maskConnectionStringPasswords(text, &found);
        if (masked != text) {
            value = masked.toStdString();
        }
    }
}

QByteArray jsonEscaped(const QString& secret) {
    // dump adds the surrounding quotes, which are cut off again, leaving the escaped content
    // alone: a"b becomes a\"b.
    const std::string quoted = nlohmann::json(secret.toStdString()).dump();
    return QByteArray::fromStdString(quoted.substr(1, quoted.size() - 2));
}

} // namespace

bool isSecretName(const QString& key) {
    // Most words match anywhere in the name, but "key" and "keys" only at its end: "ApiKey"
    // matches, "KeyboardLayout" does not.
    static const QRegularExpression secret(
        QStringLiteral("(password|passwd|pwd|secret|token|credential|key$|keys$)"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(key).hasMatch();
}

nlohmann::ordered_json maskSettings(nlohmann::ordered_json settings, QStringList& found) {
    maskWalking(settings, found);
    return settings;
}

QString maskConnectionStringPasswords(const QString& text, QStringList* found) {
    // A value that starts with a quote runs to the closing one (a doubled
    // quote stands for one); any other runs to the next ";" or line's end.
    static const QRegularExpression password(
        QStringLiteral(R"(\b(password|pwd)(\s*=\s*)("(?:[^"]|"")*"|'(?:[^']|'')*'|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = password.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString value = match.captured(3);
        if (value.isEmpty() || value == mask) {
            continue;
        }
        if (found) {
            found->append(value);
            // The unquoted value is collected as well, since the password may appear elsewhere
            // without its quotes.
            if (value.size() > 2 && (value.front() == u'"' || value.front() == u'\'')) {
                found->append(value.mid(1, value.size() - 2));
            }
        }
        // Copies what lies between the last masked value and this one. In "Server=x;Pwd=abc;Db=y"
        // the value covers 13 to 15, so 13 characters are copied, then the mask, and `copied`
        // becomes 16.
        masked += QStringView(text).mid(copied, match.capturedStart(3) - copied);
        masked += mask;
        copied = match.capturedEnd(3);
    }
    // A replaced value always follows its keyword, so its end is above 0: 0 means that nothing was
    // masked.
    if (copied == 0) {
        return text;
    }
    masked += QStringView(text).mid(copied);
    return masked;
}

QByteArray removeSecrets(QByteArray bytes, const QStringList& secrets) {
    // The longest first: a secret inside another must not leave the rest of it.
    QStringList longestFirst = secrets;
    // With "abc" and "abcdef", the shorter one first would turn "abcdef" into "***def".
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : std::as_const(longestFirst)) {
        if (secret.isEmpty() || secret == mask) {
            continue;
        }
        // The secret's UTF-16 code units, two bytes each, in the machine's own byte order.
        const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()),
                               qsizetype(secret.size() * 2));
        for (const QByteArray& form : {secret.toUtf8(), utf16, jsonEscaped(secret)}) {
            bytes.replace(form, mask.toUtf8());
        }
    }
    return bytes;
}

} // namespace secret_masking
