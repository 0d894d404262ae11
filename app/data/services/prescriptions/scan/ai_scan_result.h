#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

// What an AI scan gave: the recognised value, or none. Beside none, `failureText` holds the backend's own
// words when it refused the scan with a non-blank "error" (such as the function not being available in
// local operation), so the caller can say why; empty for every other failure.
template<class T>
struct AiScanResult {
    std::optional<T> value;
    QString failureText;
};

using AiScanMap = AiScanResult<QVariantMap>;
