#pragma once

// PDFs kept in backend storage, read by their object URL (…/object/<access>/<bucket>/<object path>):
// downloaded through the backend's storage and decrypted where they were stored encrypted.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;

// The PDF behind the URL. Throws StateError "Could not parse Supabase storage URL: " + url for a URL that
// names no storage object, FormatError "Das Dokument ist kein gültiges PDF." for bytes that are no PDF;
// download and decryption errors reach the caller.
QCoro::Task<QByteArray> fetchStoredPdfBytes(std::shared_ptr<BackendClient> client, QString url);

// The stored bytes behind the URL, unchecked; none (and no request) for a URL that names no storage object.
// Download and decryption errors reach the caller.
QCoro::Task<std::optional<QByteArray>> downloadStoredPdfBytes(std::shared_ptr<BackendClient> client, QString url);
